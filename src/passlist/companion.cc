#include "passlist/companion.h"

#include "directory/coding.h"
#include "host/file.h"

namespace dirvex {

std::string companionFileName(std::string_view qmodemBaseName, std::int16_t companionNumber) {
  std::string name(qmodemBaseName);
  name += numberText(companionNumber);
  return name;
}

bool probeCompanion(std::string_view qmodemBaseName, std::int16_t companionNumber,
                    const FileNameRules& names) {
  try {
    std::string name = companionFileName(qmodemBaseName, companionNumber);
    names.require(name, Site::kProbeName);
    File file;
    try {
      file = File::openForProbe(name, Site::kProbeOpen);
    } catch (const Error& e) {
      if (e.number() == err::kFileNotFound) return false;
      throw;
    }
    if (file.isDirectory(Site::kProbeOpen)) throw Error(err::kPathFileAccess, Site::kProbeOpen);
    file.close(Site::kProbeClose);
    return true;
  } catch (const Error& e) {
    throw e.atLine(line::kProbe);
  }
}

}  // namespace dirvex
