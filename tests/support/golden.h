#pragma once

// Comparisons with the golden files of tests/golden that explain a failure:
// what the program made is written beside the test's files (and for a
// picture also a picture of the differences), and the message says where,
// where the two part, and how to make the golden files anew.

#include <gtest/gtest.h>

#include <string>

namespace testsupport {

// Byte for byte: a trace or a plot job.
testing::AssertionResult MatchesGolden(const std::string& name, const std::string& actual);

// Pixel for pixel: a PNG as the png driver writes it. On a mismatch the
// picture of the differences shows every differing pixel in bright red and
// the others dimmed (dark grey where the golden picture is not black).
testing::AssertionResult MatchesGoldenPicture(const std::string& name, const std::string& actualPng);

// Where the failing comparisons write what the program made.
std::string GoldenActualDir();

}  // namespace testsupport
