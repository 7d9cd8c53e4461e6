#pragma once

// This header moved to platform/io/byte_channel.h in 0.2; this forwarding copy goes in 0.3.
#include "platform/io/byte_channel.h"
