#include "adapters/linux/Operadores.h"

#include <unistd.h>
#include <cstdio>
#include <iostream>
#include <string>

#include "adapters/modulos/Modulos.h"
#include "control/ModPrint.h"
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
// their control characters (C1 included) would be commands. The jobs take them out of the host's
// texts; here every line of the message is cleaned again, so only the message's own line
// breaks are left.
void Escreve(const std::string& texto) {
  std::string limpo;
  limpo.reserve(texto.size());
  std::size_t de = 0;
  for (;;) {
    const std::size_t fim = texto.find('\n', de);
    std::string linha = texto.substr(de, fim == std::string::npos ? fim : fim - de);
    for (char& c : linha) {
      if (c == '\t') c = ' ';
    }
    limpo += utf8::SemControles(linha);
    if (fim == std::string::npos) break;
    limpo += '\n';
    de = fim + 1;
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
  throw OperadorAusente("Sem operador para responder: \"" + utf8::SemControles(texto) + "\"");
}

bool OperadorConsole::PodePerguntar() const {
  return gResposta.has_value() || NoTerminal();
}

// --- the host's ---

// The host is handed valid UTF-8 whatever bytes a text came with.
void OperadorDoHost::Mensagem(const std::string& texto) {
  host_.Mensagem(utf8::Valido(texto), false);
}
void OperadorDoHost::Exclamacao(const std::string& texto) {
  host_.Mensagem(utf8::Valido(texto), true);
}
bool OperadorDoHost::Pergunta(const std::string& texto) {
  return host_.Pergunta(utf8::Valido(texto));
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
  if (OperadorHost* h = OperadorDaThread()) return OperadorDoHost(*h).Mensagem(texto);
  Escolhe().Mensagem(texto);
}
void OperadorAuto::Exclamacao(const std::string& texto) {
  if (OperadorHost* h = OperadorDaThread()) return OperadorDoHost(*h).Exclamacao(texto);
  Escolhe().Exclamacao(texto);
}
bool OperadorAuto::Pergunta(const std::string& texto) {
  if (OperadorHost* h = OperadorDaThread()) return OperadorDoHost(*h).Pergunta(texto);
  return Escolhe().Pergunta(texto);
}
bool OperadorAuto::PodePerguntar() const {
  if (OperadorDaThread() || console_.PodePerguntar()) return true;
  ModuloGui* gui = Telas();
  return gui && gui->TemTela() && gui->GaranteWidgets();
}

}  // namespace quorvelt
