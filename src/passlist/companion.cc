#include "passlist/companion.h"

#include <cerrno>
#include <cstring>

#include "directory/coding.h"

namespace dirvex {

std::string baseName(std::string_view spec) {
  const std::size_t slash = spec.rfind('/');
  const std::size_t name = slash == spec.npos ? 0 : slash + 1;
  const std::size_t period = spec.find('.', name);
  return std::string(spec.substr(0, period == spec.npos ? name : period + 1));
}

std::string companionFileName(std::string_view qmodemBaseName, std::int16_t companionNumber) {
  std::string name(qmodemBaseName);
  name += numberText(companionNumber);
  return name;
}

CompanionProbe::CompanionProbe(std::string_view qmodemBaseName, const FileNameRules& names,
                               Env& env)
    : baseName_(qmodemBaseName), names_(names), env_(env) {}

bool CompanionProbe::probe(std::int16_t companionNumber) {
  // Every failure here is of a probe operation, so of the probe's line.
  name_ = companionFileName(baseName_, companionNumber);
  // The digits and the minus sign of the number fall under no name rule,
  // so names of one base differ in their check only by their length.
  if (name_.size() != checkedLength_) {
    names_.require(name_, Site::kProbeName);
    checkedLength_ = name_.size();
  }
  std::optional<File> file = File::openForProbe(name_, Site::kProbeOpen, env_);
  if (!file) return false;
  if (file->isDirectory(Site::kProbeOpen)) {
    throw Error(err::kPathFileAccess, Site::kProbeOpen).about(name_, std::strerror(EISDIR));
  }
  file->close(Site::kProbeClose);
  return true;
}

}  // namespace dirvex
