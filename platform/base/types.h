// Fixed-size integer names used by the stored formats and the instrument protocols.
// LONG and DWORD are 32-bit here as on the original platform (Linux's long is 64-bit).
#pragma once

#include <cstddef>
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using LONG = int32_t;
using UINT = uint32_t;
using BOOL = int;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT_PTR = std::ptrdiff_t;
using UINT_PTR = std::size_t;
using DWORD_PTR = std::size_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LPCTSTR = const char*;
using LPTSTR = char*;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
