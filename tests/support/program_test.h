// A fixture for whole-program tests: a temporary working directory, runs
// of the real binary in it, and a check that no run changed a Qmodem file.
#ifndef DIRVEX_TESTS_SUPPORT_PROGRAM_TEST_H_
#define DIRVEX_TESTS_SUPPORT_PROGRAM_TEST_H_

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "support/pmcomm_fixture.h"
#include "support/program_runner.h"
#include "support/qmodem_fixture.h"
#include "support/temp_dir.h"

namespace dirvex::testing {

class ProgramTest : public ::testing::Test {
 protected:
  // Writes a Qmodem file that every run must leave as it is.
  void writeQmodem(const std::string& bytes, const std::string& name = "QMODEM.FON") {
    dir.write(name, bytes);
    inputs_[name] = bytes;
  }

  RunResult run(const std::string& input, RunSettings settings = {}) {
    settings.input = input;
    return runDirvex(dir.path(), settings);
  }

  std::string file(const std::string& name) const { return dir.read(name).value_or("<missing>"); }

  void TearDown() override {
    for (const auto& [name, bytes] : inputs_) {
      EXPECT_EQ(dir.read(name), bytes) << name << " was changed";
    }
  }

  TempDir dir;

 private:
  std::map<std::string, std::string> inputs_;
};

// The summary lines and the closing text of a completed run.
std::string summary(int processed, int converted, int entries);

}  // namespace dirvex::testing

#endif  // DIRVEX_TESTS_SUPPORT_PROGRAM_TEST_H_
