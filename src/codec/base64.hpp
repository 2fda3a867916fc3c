// Standard Base64 (A-Z a-z 0-9 + /), '=' padding, no line breaks; strict decoding.
#pragma once
#include <string>
#include <string_view>

#include "comun/resultado.hpp"

namespace quill::codec {

std::string codificar_base64(std::string_view bytes);

// Strict: length a multiple of 4, only alphabet characters, '=' only as the last one or two
// characters, unused bits of the last group zero. No whitespace. Error: Spanish text with the
// position of the first offending character.
Resultado<std::string> decodificar_base64(std::string_view texto);

// "data:{mime};base64,{Base64 of bytes}".
std::string data_url(std::string_view mime, std::string_view bytes);

}  // namespace quill::codec
