#pragma once

// Temporary file names that belong to the running test alone.

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// A file name in the temporary folder that belongs to the running test
// alone: ctest runs tests in parallel, each in its own process, and a death
// test's child must find the same name as its parent.
inline std::string TempPath(const std::string& name) {
  const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
  std::string id = "t";
  if (test != nullptr) {
    char hex[20];
    std::snprintf(hex, sizeof hex, "%08zx",
                  std::hash<std::string>{}(std::string(test->test_suite_name()) + "." + test->name()) & 0xffffffffu);
    id = hex;
  }
  return testing::TempDir() + id + "-" + name;
}

}  // namespace testsupport
