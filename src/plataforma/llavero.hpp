// The user's keyring (the Secret Service, through libsecret) holding the assistant's API key.
// Every call waits at most kLimiteLlavero for the service; an unanswered unlock prompt, a
// missing bus or a missing service all count as "no keyring". The key is never logged.
#pragma once
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace quill::plataforma {

// Longer than any answer of a running service; an unlock prompt nobody answers ends here.
inline constexpr std::chrono::seconds kLimiteLlavero{10};

// Stores `clave` as the assistant's key (an empty text removes it). False when no keyring
// answered in time or it refused.
bool llavero_guardar_clave_ia(std::string_view clave);

// The stored key ("" when none is stored); nullopt when no keyring answered in time.
std::optional<std::string> llavero_leer_clave_ia();

}  // namespace quill::plataforma
