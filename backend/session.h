#pragma once
// The account's session: the sign-in request, the sign-in dialogue, and the HTTP clients
// of the backend requests.
#include <chrono>
#include <string>

#include "core/config.h"
#include "platform/http.h"

namespace orvane {

// The results of a sign-in attempt shown to the user (empty means success).
inline constexpr const char* kLoginMissingFields = "Informe e-mail e senha.";
inline constexpr const char* kLoginNoConnection =
    "Não foi possível conectar ao servidor. Verifique sua internet.";
inline constexpr const char* kLoginWrongCredentials = "E-mail ou senha incorretos.";
inline constexpr const char* kLoginInvalidAnswer = "Resposta inválida do servidor.";

// The sign-in request's own limit: long enough for any real answer, so that a server that
// accepts and never answers can't leave "Entrando..." on screen for ever.
inline constexpr std::chrono::seconds kLoginTimeout{60};

// Every request, sending to the last byte of the body, within 15 seconds.
HttpClient apiClient();
HttpClient apiClientT(std::chrono::milliseconds timeout);
// The client of the sign-in request.
HttpClient loginClient();

// One sign-in attempt; on success the token is in c.BackendToken and c has been saved.
// Logs nothing: neither the address nor the password is ever written anywhere.
std::string tryLogin(Config& c, const std::string& email, const std::string& password);
// The sign-in dialogue (page, or native dialogs without pages). True when signed in.
bool doLogin(Config& c);
// True at once with a stored token; otherwise what doLogin returns.
bool ensureToken(Config& c);

// White space at both ends removed, Unicode blanks included.
std::string trimSpace(std::string_view text);

}  // namespace orvane
