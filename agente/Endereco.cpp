#include <charconv>

#include "agente/Modulo.h"

namespace quorvelt::agente {

std::optional<Endereco> LeEndereco(std::string_view broker, std::string& erro) {
  struct Esquema {
    const char* nome;
    int porta;
    bool tls, websocket;
  };
  static constexpr Esquema kEsquemas[] = {{"mqtt://", 1883, false, false},
                                          {"mqtts://", 8883, true, false},
                                          {"ws://", 80, false, true},
                                          {"wss://", 443, true, true}};
  Endereco e;
  std::string_view resto;
  bool achou = false;
  for (const auto& s : kEsquemas) {
    if (broker.starts_with(s.nome)) {
      resto = broker.substr(std::string_view(s.nome).size());
      e.porta = s.porta;
      e.tls = s.tls;
      e.websocket = s.websocket;
      achou = true;
      break;
    }
  }
  if (!achou) {
    erro = "endereço do corretor sem mqtt://, mqtts://, ws:// ou wss://: " + std::string(broker);
    return std::nullopt;
  }
  // A path after the host (ws://host/mqtt) is the WebSocket's; for mqtt it is an error.
  if (const auto barra = resto.find('/'); barra != std::string_view::npos) {
    if (!e.websocket || barra + 1 < resto.size()) {
      erro = "endereço do corretor com caminho: " + std::string(broker);
      return std::nullopt;
    }
    resto = resto.substr(0, barra);
  }
  std::string_view porta;
  if (resto.starts_with("[")) {
    const auto fim = resto.find(']');
    if (fim == std::string_view::npos) {
      erro = "endereço IPv6 sem \"]\": " + std::string(broker);
      return std::nullopt;
    }
    e.host = std::string(resto.substr(1, fim - 1));
    resto = resto.substr(fim + 1);
    if (!resto.empty() && !resto.starts_with(":")) {
      erro = "endereço do corretor ilegível: " + std::string(broker);
      return std::nullopt;
    }
    if (!resto.empty()) porta = resto.substr(1);
  } else {
    const auto dois = resto.rfind(':');
    e.host = std::string(resto.substr(0, dois));
    if (dois != std::string_view::npos) porta = resto.substr(dois + 1);
  }
  if (e.host.empty()) {
    erro = "endereço do corretor sem máquina: " + std::string(broker);
    return std::nullopt;
  }
  if (!porta.empty() || resto.ends_with(":")) {
    int p = 0;
    const auto [fim, ec] = std::from_chars(porta.data(), porta.data() + porta.size(), p);
    if (ec != std::errc() || fim != porta.data() + porta.size() || p < 1 || p > 65535) {
      erro = "porta do corretor inválida: " + std::string(broker);
      return std::nullopt;
    }
    e.porta = p;
  }
  for (const char c : e.host) {
    if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F) {
      erro = "endereço do corretor com espaço ou caractere de controle";
      return std::nullopt;
    }
  }
  return e;
}

}  // namespace quorvelt::agente
