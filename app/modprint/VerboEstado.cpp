// modprint estado: one line for each device the settings use, with what the print server says
// of it and what the device itself says where it is asked (store section "Estado").

#include <algorithm>
#include <iostream>

#include "app/modprint/Verbos.h"
#include "control/ModPrint.h"
#include "devices/ConsultaEstado.h"
#include "devices/EnviaSerial.h"
#include "platform/Falha.h"
#include "settings/Retrato.h"
#include "text/Utf8.h"

namespace quorvelt::cli {
namespace {

struct Linha {
  std::string onde, texto;
  bool pronta;
};

Linha DoAparelho(const std::string& onde, const std::optional<Leitura>& l,
                 const std::string& semResposta) {
  if (!l) return {onde, semResposta, false};
  return {onde, Descreve(*l, onde), DecideAntes(*l) != Acao::Recusa};
}

Linha Serial(Plataforma& p, PortaSerial& comm, const Retrato& r) {
  const std::string onde = "COM" + std::to_string(r.serial);
  if (r.serial < 1 || r.serial > 4) {
    return {"COM?", "nenhuma porta serial escolhida: escolha a porta em \"Configuração\"", false};
  }
  if (!FalaEscPos(p.armazem, onde)) {
    return {onde, "não perguntada (Estado/" + onde + " = nenhum)", true};
  }
  try {
    comm.Settings(r.comm);
    DefinePorta(comm, r.serial);
    comm.PortOpen(true);
    const auto l = PerguntaEscPos(PerguntaDe(comm), kPrazoPergunta);
    comm.PortOpen(false);
    return DoAparelho(onde, l, "a porta " + onde + " não lê as respostas da impressora");
  } catch (const Falha& f) {
    try {
      if (comm.PortOpen()) comm.PortOpen(false);
    } catch (...) {
    }
    return {onde, f.descricao(), false};
  }
}

Linha Lpt1(Plataforma& p) {
  PortaParalela& porta = p.paralela;
  try {
    porta.Open("LPT1:");
    Linha l{"LPT1", "sem linhas de estado (arquivo, FIFO ou rede): não perguntada", true};
    if (const auto linhas = porta.LinhasDeEstado()) {
      l = DoAparelho("LPT1", LeLinhasParalela(*linhas, std::chrono::system_clock::now()), "");
    }
    if (l.pronta && FalaEscPos(p.armazem, "LPT1")) {
      l = DoAparelho("LPT1", PerguntaEscPos(PerguntaDe(porta), kPrazoPergunta),
                     "a porta LPT1 não lê as respostas da impressora");
    }
    porta.Close();
    return l;
  } catch (const Falha& f) {
    try {
      porta.Close();
    } catch (...) {
    }
    return {"LPT1", f.descricao(), false};
  }
}

Linha Fila(ServicoImpressao& s, const std::vector<std::string>& instaladas,
           const std::string& nome) {
  if (std::find(instaladas.begin(), instaladas.end(), nome) == instaladas.end()) {
    return {nome,
            "não está instalada: crie a fila com \"lpadmin -p " + nome +
                " -E -v DISPOSITIVO\" (bruta com \"-m raw\")",
            false};
  }
  try {
    return DoAparelho(nome, s.EstadoDe(nome), "pronta (ninguém diz o estado desta impressora)");
  } catch (const Falha& f) {
    return {nome, f.descricao(), false};
  }
}

int Roda(const std::vector<std::string>& args) {
  if (!args.empty()) return ErroDeUso(VerboChamado("estado"), "não leva argumentos");
  ModPrint controle;  // start-up loads the settings from the store
  Plataforma& p = PlataformaPadrao();
  const Retrato r = RetratoAtual();
  std::vector<Linha> linhas;
  if (r.caixinha == TipoCaixinha::Serial || r.cheque == TipoCheque::Serial) {
    linhas.push_back(Serial(p, ModPrintInterno::Comm1(controle), r));
  }
  if (r.carteirinha == TipoCarteirinha::Ppla) linhas.push_back(Lpt1(p));
  // The queues the documents go to: the tip slips' and the checks' by name, the cards' the
  // current default.
  std::vector<std::string> filas;
  if (r.caixinha == TipoCaixinha::Epson) filas.push_back("ImpCheque");
  if (r.cheque == TipoCheque::ImpChq) filas.push_back("ImpChq");
  const bool cartaoNaPadrao = r.carteirinha != TipoCarteirinha::Ppla;
  try {
    std::vector<std::string> instaladas;
    if (!filas.empty() || cartaoNaPadrao) instaladas = p.impressoras.Printers();
    if (cartaoNaPadrao) {
      const std::string padrao = p.impressoras.DeviceName();
      if (padrao.empty()) {
        linhas.push_back({"padrão", "não há impressora padrão", false});
      } else if (std::find(filas.begin(), filas.end(), padrao) == filas.end()) {
        filas.push_back(padrao);
      }
    }
    for (const auto& f : filas) linhas.push_back(Fila(p.impressoras, instaladas, f));
  } catch (const Falha& f) {
    linhas.push_back({"servidor", f.descricao(), false});
  }
  bool todas = true;
  for (const Linha& l : linhas) {
    std::cout << Visivel(l.onde) << ": " << utf8::SemControles(l.texto) << "\n";
    todas = todas && l.pronta;
  }
  return Status(todas);
}

const Registro r{
    {"estado", "", "o estado de cada aparelho que as configurações usam",
     "Uma linha por aparelho que as configurações usam (a porta serial escolhida, LPT1,\n"
     "\"ImpCheque\", \"ImpChq\", a impressora padrão), com o que diz o servidor de\n"
     "impressão e, onde a seção Estado manda perguntar (escpos), o que diz a própria\n"
     "impressora. Saída 0 quando todos estão prontos, 1 se algum não está.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
