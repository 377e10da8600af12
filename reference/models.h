// What a contestant must compute: plain C++ models of the contestant
// families, which the lab checks its routines against and the tests hold
// every contestant to.
#pragma once

#include <cstdint>
#include <string_view>

// What a family's routine does with one text.
struct Reading {
    std::uint32_t value;
    std::uint32_t characters; // folded into the value
    std::uint32_t end;        // index of the byte that ends the reading
};

// The value of c as a hex digit ('0' to '9', 'A' to 'F', 'a' to 'f'), or -1.
int hex_digit_value(unsigned char c);

// text: zero-terminated; the model reads it only up to its end.
using FamilyModel = Reading (*)(const unsigned char *text);

// Digit of c - 55 or c - 16 (c the code with bit 5 cleared), up to a zero
// byte or a space; modulo 2^32.
Reading arithmetic_model(const unsigned char *text);
// Digit of (b AND 0Fh) + 9 * (b SHR 6), up to the zero byte; modulo 2^32.
Reading nibble_model(const unsigned char *text);
// The leading run of at most eight hex digits; the first non-digit ends it.
Reading table_model(const unsigned char *text);

// The model of the family a roster row names ("arithmetic", "nibble",
// "table"), or nullptr.
FamilyModel family_model(std::string_view family);
