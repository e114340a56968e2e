#pragma once

// Strict parsing of typed numbers. A text is checked character by character
// before it is converted, so anything a standard conversion would partly
// accept ("12abc", " 5", "+5") is rejected whole. Locale-free.

#include <cstdint>
#include <string>

namespace ktv {

bool ParseUnsignedText(std::string text, uint32_t& value);
bool ParseDecimalText(std::string text, double& value);
// True for a character that can stand in a text ParseDecimalText accepts: a
// digit, "-", ".", or an exponent mark "E", "e", "D", "d".
bool IsDecimalTextChar(char c);

bool IsNumberText(std::string text, bool allowMinus, bool allowDot);
bool HasOnlyNumberChars(const std::string& text, bool allowMinus, bool allowDot);
void NormalizeDecimalText(std::string& text);
int CountChar(const std::string& text, char c);
bool FindChar(const std::string& text, char c, std::size_t& position);
bool CountAfterLast(const std::string& text, char c, std::size_t& count);
bool TextToUnsigned(std::string text, uint32_t& value);
bool TextToDouble(std::string text, double& value);

}  // namespace ktv
