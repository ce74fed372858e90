#pragma once
// The station's topics on the broker, all under PREFIXO/ESTACAO/: jobs and the operator's
// answers come in; results, the retained status and the operator's boxes go out.

#include <optional>
#include <string>
#include <string_view>

namespace quorvelt::agente {

inline constexpr const char* kPrefixoPadrao = "quorvelt";

struct Topicos {
  std::string trabalhos, resultados, estado, perguntas, respostas;
};

Topicos TopicosDe(const std::string& prefixo, const std::string& estacao);

// Why `nome` cannot be a station's name (one topic level: no "/", no "+" or "#", no control
// character, not empty, at most 64 bytes), or nothing when it can.
std::optional<std::string> EstacaoInvalida(std::string_view nome);
// The same for the prefix, which may hold several levels ("rede/salao-centro") but no empty one.
std::optional<std::string> PrefixoInvalido(std::string_view prefixo);

}  // namespace quorvelt::agente
