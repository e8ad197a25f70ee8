// Integer widths of the game and the editor: int was 16 bits, long 32, char signed 8.
#pragma once

#include <cstdint>

typedef int8_t INT8;
typedef uint8_t UINT8;
typedef int16_t INT16;
typedef uint16_t UINT16;
typedef int32_t INT32;
typedef uint32_t UINT32;
typedef uint16_t WORD;
typedef int32_t LONG;
typedef int16_t BOOL;
