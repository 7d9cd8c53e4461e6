#pragma once

// The program's own lines on standard error (Say) and the safe form of a
// name or text shown in them (Shown).

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/runtime/signal_safe.h"  // WriteAll, for those who write through this header

namespace platform {

// The program's own lines on standard error: "circles: ", the text and a
// line end, handed to the system in one write so that no other output cuts
// into the line. A standard error that cannot take it loses the line; the
// run goes on as it would have.
void Say(std::string_view text) noexcept;

// A name from outside (a path, a device, a value of the environment) as a
// message may show it: the bytes that would steer a terminal, C0 controls,
// DEL and the C1 controls (alone or UTF-8 encoded), and bytes that are not
// UTF-8, become \xNN. Everything else is shown as it is.
std::string Shown(std::string_view name);

// Writes value in decimal digits to out (room for 20 digits) and returns how
// many it wrote. No heap, no stdio, no locale: safe in a signal handler.
std::size_t WriteDecimal(char* out, unsigned long long value) noexcept;

}  // namespace platform
