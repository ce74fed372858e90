#include "adapters/Operadores.h"

#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <string>

#include "adapters/Modulos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"
#include "text/Utf8.h"

namespace quorvelt {

namespace {

std::optional<bool> gResposta;

bool NoTerminal() {
  return isatty(STDIN_FILENO) == 1 && isatty(STDERR_FILENO) == 1;
}

// A message may carry host texts (a check number, a device name): on the operator's terminal
// their control characters would be commands, so only line breaks and tabs are kept.
void Escreve(const std::string& texto) {
  std::string limpo;
  limpo.reserve(texto.size());
  for (char c : texto) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 0x20 && b != 0x7F) || c == '\n' || c == '\t') limpo += c;
  }
  std::cerr << limpo << '\n' << std::flush;
}

// Reads one line from the terminal; false at end of input.
bool LeLinha(std::string& linha) {
  linha.clear();
  return static_cast<bool>(std::getline(std::cin, linha));
}

}  // namespace

void DefineRespostaPadrao(std::optional<bool> resposta) {
  gResposta = resposta;
}

// --- console ---

void OperadorConsole::Mensagem(const std::string& texto) {
  Escreve(texto);
  if (NoTerminal()) {
    std::cerr << "[Enter = OK] " << std::flush;
    std::string l;
    LeLinha(l);
  }
}

void OperadorConsole::Exclamacao(const std::string& texto) {
  Mensagem(texto);
}

bool OperadorConsole::Pergunta(const std::string& texto) {
  Escreve(texto);
  if (NoTerminal()) {
    for (;;) {
      std::cerr << "(s = Sim, n = Não) " << std::flush;
      std::string l;
      if (!LeLinha(l)) break;
      if (l == "s" || l == "S" || l == "sim" || l == "Sim") return true;
      if (l == "n" || l == "N" || l == "nao" || l == "não" || l == "Não") return false;
    }
  }
  if (gResposta) return *gResposta;
  throw OperadorAusente("Sem operador para responder: \"" + texto + "\". Use --sim ou --nao.");
}

bool OperadorConsole::PodePerguntar() const {
  return gResposta.has_value() || NoTerminal();
}

// --- choice ---

// The boxes' module is mapped only when a display may be there; a module that cannot be
// loaded leaves the operator on the console, told why once.
ModuloGui* OperadorAuto::Telas() const {
  try {
    return modulos::GuiSe(modulos::TalvezTela, erro::kInterno);
  } catch (const Falha& f) {
    if (!avisado_) Escreve(f.descricao());
    avisado_ = true;
    return nullptr;
  }
}

Operador& OperadorAuto::Escolhe() {
  ModuloGui* gui = Telas();
  if (gui && gui->TemTela() && gui->GaranteWidgets()) return gui->Caixas();
  return console_;
}

void OperadorAuto::Mensagem(const std::string& texto) {
  Escolhe().Mensagem(texto);
}
void OperadorAuto::Exclamacao(const std::string& texto) {
  Escolhe().Exclamacao(texto);
}
bool OperadorAuto::Pergunta(const std::string& texto) {
  return Escolhe().Pergunta(texto);
}
bool OperadorAuto::PodePerguntar() const {
  if (console_.PodePerguntar()) return true;
  ModuloGui* gui = Telas();
  return gui && gui->TemTela() && gui->GaranteWidgets();
}

}  // namespace quorvelt
