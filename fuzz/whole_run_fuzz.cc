// The whole program in-process (runProgram), in a scratch directory, on a
// console that plays the fuzzer's keys and replies. Every run must leave
// the Qmodem file and every other file it does not own as they were, keep
// no descriptor open and end with 0, 1, 2 or 130; a run that ends in the
// dialogue touches no file at all, and a completed run leaves the PMcomm
// file and the password list exactly as the rules give them.
//
// Input, byte by byte (missing bytes read as 0):
//   flags      bit 0 console is interactive, bit 1 a PMCOMM.FON exists,
//              bit 2 a PASWORDS.LST exists, bits 3-5 companion files (0-7)
//   replies    the number of reply lines (0-4)
//   keys       a length byte and the keys (0 is a function key)
//   replies    each a length byte and its bytes ("/" dropped, so that no
//              name leaves the directory; 0x03 is Ctrl-C)
//   companions each an int16, little-endian: a file QMODEM.<number>
//   PMCOMM.FON an int16 length and the bytes, when flag bit 1 is set
//   QMODEM.FON the rest
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "directory/coding.h"
#include "directory/content_rules.h"
#include "directory/pmcomm_entry.h"
#include "directory/qmodem_entry.h"
#include "errors/error.h"
#include "fuzz_check.h"
#include "passlist/companion.h"
#include "passlist/password_list.h"
#include "run/dialogue.h"
#include "run/program.h"
#include "support/fake_console.h"
#include "terminal/console.h"

namespace {

using dirvex::Key;
using dirvex::fuzz::check;

constexpr std::string_view kListName = "PASWORDS.LST";

// Reads the input front to back.
class Reader {
 public:
  Reader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  std::string bytes(std::size_t n) {
    n = std::min(n, size_ - pos_);
    std::string s(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return s;
  }
  std::int16_t int16() {
    auto low = byte();
    auto high = byte();
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)));
  }
  std::string rest() { return bytes(size_ - pos_); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
};

struct Plan {
  bool interactive = false;
  std::vector<Key> keys;
  std::vector<std::string> replies;
  std::vector<std::int16_t> companions;
  std::optional<std::string> oldPmcomm;
  bool oldList = false;
  std::string qmodem;
};

Plan decode(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  Plan plan;
  const std::uint8_t flags = in.byte();
  plan.interactive = (flags & 1) != 0;
  plan.oldList = (flags & 4) != 0;
  const std::size_t replyCount = in.byte() % 5u;
  for (char c : in.bytes(in.byte())) {
    const auto b = static_cast<std::uint8_t>(c);
    plan.keys.push_back(b == 0 ? Key{Key::Kind::kSequence, 0} : Key{Key::Kind::kByte, b});
  }
  for (std::size_t i = 0; i < replyCount; ++i) {
    std::string reply = in.bytes(in.byte());
    std::erase(reply, '/');
    plan.replies.push_back(reply);
  }
  for (int i = 0; i < ((flags >> 3) & 7); ++i) plan.companions.push_back(in.int16());
  if (flags & 2) plan.oldPmcomm = in.bytes(static_cast<std::uint16_t>(in.int16()));
  plan.qmodem = in.rest();
  return plan;
}

// Keys and replies from the plan; output is collected.
void play(const Plan& plan, dirvex::testing::FakeConsole& console) {
  console.keys.assign(plan.keys.begin(), plan.keys.end());
  console.replies.assign(plan.replies.begin(), plan.replies.end());
  console.interactiveConsole = plan.interactive;
}

// What the dialogue settles, worked out from the plan alone.
struct Dialogue {
  std::optional<int> endStatus;  // set when the run ends in the dialogue
  bool listWanted = false, translateScripts = false, appendMode = false;
  std::string qmodemSpec = "QMODEM.FON", pmcommSpec = "PMCOMM.FON";
};

Dialogue playDialogue(const Plan& plan) {
  Dialogue d;
  std::size_t k = 0;
  bool* answers[] = {&d.listWanted, &d.translateScripts, &d.appendMode};
  const std::string_view letters[] = {"YyNn", "TtBb", "AaOo"};
  for (int q = 0; q < 3; ++q) {
    for (;;) {
      if (k == plan.keys.size()) {
        d.endStatus = 1;  // the input ended at a question
        return d;
      }
      const Key key = plan.keys[k++];
      if (key.kind != Key::Kind::kByte) continue;
      const auto c = static_cast<char>(key.byte);
      if (letters[q].find(c) == std::string_view::npos) continue;
      *answers[q] = c == letters[q][0] || c == letters[q][1];
      break;
    }
  }
  std::size_t r = 0;
  for (std::string* spec : {&d.qmodemSpec, &d.pmcommSpec}) {
    for (;;) {
      if (r == plan.replies.size()) {
        d.endStatus = 2;  // "Input past end of file": the fatal report
        return d;
      }
      std::string reply = plan.replies[r++];
      if (reply.find('\x03') != std::string::npos) {
        d.endStatus = 130;
        return d;
      }
      if (reply.size() > dirvex::kMaxReplyLength) reply.resize(dirvex::kMaxReplyLength);
      std::optional<std::string> text = dirvex::parseReply(reply);
      if (!text) continue;  // "Redo from start"
      if (!text->empty()) *spec = *text;
      break;
    }
  }
  return d;
}

using Files = std::map<std::string, std::string>;

// The scratch directory, and the directory the fuzzer was started in: each
// run works in the first and returns to the second, where the fuzzer keeps
// its corpus.
std::string scratch;
int startDirectory = -1;

// Every file in the working directory with its bytes.
Files snapshot() {
  Files files;
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::ifstream in(entry.path(), std::ios::binary);
    files[entry.path().filename().string()] =
        std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  return files;
}

void write(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

int openDescriptors() {
  int n = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    ++n;
  }
  return n;
}

// The PMcomm file and the list after a completed run, by the rules.
void expectCompletedRun(const Dialogue& d, const Files& before, const Files& after) {
  const std::string& qmodem = before.at(d.qmodemSpec);
  const std::span<const std::uint8_t> qmodemBytes(
      reinterpret_cast<const std::uint8_t*>(qmodem.data()), qmodem.size());
  check(dirvex::pmcommEntriesBeforeClosing(qmodemBytes).value_or(0) == 0,
        "a PMcomm directory with an entry is never converted");
  std::string pmcomm = before.count(d.pmcommSpec) ? before.at(d.pmcommSpec) : "";
  const std::string base = dirvex::baseName(d.qmodemSpec);
  // Appending starts at the first all-zero record, or behind the last whole one.
  std::size_t next = 1;
  if (d.appendMode) {
    const std::size_t whole = pmcomm.size() / 122;
    while (next <= whole && pmcomm.compare((next - 1) * 122, 122, std::string(122, '\0')) != 0) {
      ++next;
    }
  }
  std::string list = d.qmodemSpec + " password list... \r\n" + std::string(78, '=') + "\r\n";
  auto put = [&pmcomm](std::size_t record, std::string_view bytes) {
    const std::size_t at = (record - 1) * 122;
    if (pmcomm.size() < at + 122) pmcomm.resize(at + 122);
    pmcomm.replace(at, 122, bytes);
  };
  for (std::size_t at = 0; at + 118 <= qmodem.size(); at += 118) {
    dirvex::QmodemEntry entry;
    std::copy_n(qmodem.begin() + static_cast<std::ptrdiff_t>(at), 118, entry.bytes.begin());
    if (dirvex::isEmptyEntry(entry)) continue;
    const dirvex::PmcommEntry p = dirvex::buildPmcommEntry(entry, d.translateScripts);
    put(next++, std::string_view(reinterpret_cast<const char*>(p.bytes.data()), 122));
    const std::string companion = dirvex::companionFileName(base, entry.companionNumber());
    const bool found = before.count(companion) != 0 || companion == d.pmcommSpec;
    list += dirvex::passwordListLine(entry, found, companion);
  }
  put(next, std::string(122, '\0'));
  check(after.count(d.pmcommSpec) && after.at(d.pmcommSpec) == pmcomm,
        "a completed run's PMcomm file is what the rules give");
  if (d.listWanted) {
    check(after.count(std::string(kListName)) && after.at(std::string(kListName)) == list,
          "a completed run's password list is what the rules give");
    struct stat st;
    check(::stat(std::string(kListName).c_str(), &st) == 0 &&
              (before.count(std::string(kListName)) || (st.st_mode & 0777) == 0600),
          "a new password list is for its owner only");
  }
}

void clearDirectory() {
  for (const auto& entry : std::filesystem::directory_iterator(".")) {
    std::filesystem::remove(entry.path());
  }
}

// One run in the scratch directory, checked.
void runInScratch(const std::uint8_t* data, std::size_t size) {
  clearDirectory();
  const Plan plan = decode(data, size);
  write("QMODEM.FON", plan.qmodem);
  for (std::int16_t n : plan.companions) write("QMODEM." + dirvex::numberText(n), "");
  if (plan.oldPmcomm) write("PMCOMM.FON", *plan.oldPmcomm);
  if (plan.oldList) write(std::string(kListName), "an old list\r\n");
  const Files before = snapshot();
  const int descriptors = openDescriptors();

  dirvex::testing::FakeConsole console;
  play(plan, console);
  const int status = dirvex::runProgram(console);

  const Files after = snapshot();
  check(openDescriptors() == descriptors, "no descriptor is left open");
  check(status == 0 || status == 1 || status == 2 || status == 130,
        "the exit status is 0, 1, 2 or 130");
  const std::string& out = console.output;
  auto endsWith = [&out](std::string_view tail) { return out.ends_with(tail); };
  const Dialogue d = playDialogue(plan);
  switch (status) {
    case 0:
      check(endsWith("Questions and reports are welcome at the Dirvex project.\r\n"),
            "a completed run ends with the closing text");
      break;
    case 1:
      check(d.endStatus || endsWith("\r\nPlease correct and re-start.\r\n"),
            "a run that stops after the dialogue stops with the restart message");
      break;
    case 2:
      check(out.find(" of module DIRVEX   at address ") != std::string::npos,
            "status 2 comes with the fatal report");
      break;
    default:
      check(out.find("*Break*") != std::string::npos, "status 130 comes with *Break*");
      break;
  }
  if (d.endStatus) {
    check(status == *d.endStatus, "a run that ends in the dialogue ends as the dialogue says");
    check(after == before, "a run that ends in the dialogue touches no file");
    return;
  }
  for (const auto& [name, bytes] : after) {
    const bool owned = name == d.pmcommSpec || (d.listWanted && name == kListName);
    if (!owned) {
      check(before.count(name) && before.at(name) == bytes,
            "the Qmodem file and every file the run does not write stay as they were");
    }
  }
  for (const auto& [name, bytes] : before) {
    check(after.count(name) != 0, "no file disappears");
  }
  if (status == 0) expectCompletedRun(d, before, after);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  scratch = std::filesystem::exists("/dev/shm") ? "/dev/shm" : "/tmp";
  scratch += "/dirvex-whole-run-XXXXXX";
  startDirectory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (::mkdtemp(scratch.data()) == nullptr || startDirectory < 0) {
    std::perror("scratch directory");
    std::exit(1);
  }
  std::atexit([] {
    std::error_code ec;
    std::filesystem::remove_all(scratch, ec);
  });
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  check(::chdir(scratch.c_str()) == 0, "the scratch directory is there");
  runInScratch(data, size);
  check(::fchdir(startDirectory) == 0, "back in the start directory");
  return 0;
}
