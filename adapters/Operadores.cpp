#include "adapters/Operadores.h"

#include <unistd.h>
#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <iostream>
#include <string>

#include "adapters/QtApp.h"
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

void Caixa(QMessageBox::Icon icone, const std::string& texto) {
  QMessageBox box(icone, "Quorvelt", QString::fromStdString(utf8::Valido(texto)), QMessageBox::Ok);
  box.exec();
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

// --- Qt ---

void OperadorQt::Mensagem(const std::string& texto) {
  qtapp::GaranteWidgets();
  Caixa(QMessageBox::NoIcon, texto);
}

void OperadorQt::Exclamacao(const std::string& texto) {
  qtapp::GaranteWidgets();
  Caixa(QMessageBox::Warning, texto);
}

bool OperadorQt::Pergunta(const std::string& texto) {
  qtapp::GaranteWidgets();
  QMessageBox box(QMessageBox::NoIcon, "Quorvelt", QString::fromStdString(utf8::Valido(texto)),
                  QMessageBox::Yes | QMessageBox::No);
  box.button(QMessageBox::Yes)->setText("Sim");
  box.button(QMessageBox::No)->setText("Não");
  return box.exec() == QMessageBox::Yes;
}

// --- choice ---

Operador& OperadorAuto::Escolhe() {
  if (qtapp::TemTela() && qtapp::GaranteWidgets()) return qt_;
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
  return qtapp::TemTela() || console_.PodePerguntar();
}

}  // namespace quorvelt
