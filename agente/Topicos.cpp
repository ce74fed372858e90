#include "agente/Topicos.h"

namespace quorvelt::agente {

Topicos TopicosDe(const std::string& prefixo, const std::string& estacao) {
  const std::string base = prefixo + "/" + estacao + "/";
  return {base + "trabalhos", base + "resultados", base + "estado", base + "perguntas",
          base + "respostas"};
}

namespace {

// A topic level the agent may put its name in: a wildcard or a control character would let the
// name reach other stations' topics, or make a topic no broker accepts.
std::optional<std::string> NivelInvalido(std::string_view nivel, std::string_view oQue) {
  if (nivel.empty()) return std::string(oQue) + " vazio";
  for (const char c : nivel) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '+' || c == '#') return std::string(oQue) + " com \"" + c + "\" (curinga do MQTT)";
    if (b < 0x20 || b == 0x7F) return std::string(oQue) + " com caractere de controle";
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> EstacaoInvalida(std::string_view nome) {
  if (nome.size() > 64) return "nome da estação com mais de 64 bytes";
  if (nome.find('/') != std::string_view::npos) return "nome da estação com \"/\"";
  return NivelInvalido(nome, "nome da estação");
}

std::optional<std::string> PrefixoInvalido(std::string_view prefixo) {
  if (prefixo.size() > 128) return "prefixo com mais de 128 bytes";
  std::size_t i = 0;
  for (;;) {
    const std::size_t barra = prefixo.find('/', i);
    const auto nivel = prefixo.substr(i, barra == std::string_view::npos ? barra : barra - i);
    if (auto m = NivelInvalido(nivel, "prefixo com um nível")) return m;
    if (barra == std::string_view::npos) return std::nullopt;
    i = barra + 1;
  }
}

}  // namespace quorvelt::agente
