#pragma once
// Jobs as a salon's server signs them, for the agent's tests: HMAC-SHA256 from OpenSSL, apart
// from the agent's own module.

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "agente/Codigos.h"

namespace quorvelt::testes {

inline std::string HmacSha256(std::string_view chave, std::string_view dados) {
  unsigned char saida[EVP_MAX_MD_SIZE];
  unsigned int n = 0;
  HMAC(EVP_sha256(), chave.data(), static_cast<int>(chave.size()),
       reinterpret_cast<const unsigned char*>(dados.data()), dados.size(), saida, &n);
  return std::string(reinterpret_cast<const char*>(saida), n);
}

// The envelope of `texto` signed with `chave`.
inline std::string Envelope(const std::string& texto, const std::string& chave) {
  return nlohmann::json{{"trabalho", texto}, {"assinatura", agente::Hex(HmacSha256(chave, texto))}}
      .dump();
}

inline std::string Envelope(const nlohmann::json& trabalho, const std::string& chave) {
  return Envelope(trabalho.dump(), chave);
}

}  // namespace quorvelt::testes
