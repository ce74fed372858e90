// modprint agente [--uma-vez]: the station's agent for the salon's web application, over the
// broker named in the store's [Agente] section.

#include "agente/Roda.h"
#include "app/modprint/Verbos.h"
#include "twin/preview/Previa.h"
#include "twin/virtual/LeitorPty.h"

namespace quorvelt::cli {
namespace {

// A preview's serial printer: a pseudo-terminal that takes everything sent to it.
class TerminalDePrevia : public agente::Substituto {
 public:
  std::string Caminho() const override { return pty_.Caminho(); }

 private:
  LeitorPty pty_{OpcoesLeitorPty().Cru()};
};

int Roda(const std::vector<std::string>& args) {
  bool umaVez = false;
  for (const auto& a : args) {
    if (a == "--uma-vez") {
      umaVez = true;
    } else {
      return ErroDeUso(VerboChamado("agente"), "argumento desconhecido: " + a);
    }
  }
  // A job's picture: the twin's reading of the bytes it sent, one PNG per slip, leaf or label.
  return agente::Roda(
      umaVez,
      [](const std::string& bytes) {
        std::vector<std::string> pngs;
        if (bytes.empty()) return pngs;
        for (const auto& p : previa::Le(bytes, previa::Reconhece(bytes)).paginas) {
          std::string png = previa::Png(p.desenho, p.pontosPorPolegada);
          if (!png.empty()) pngs.push_back(std::move(png));
        }
        return pngs;
      },
      []() -> std::unique_ptr<agente::Substituto> {
        try {
          return std::make_unique<TerminalDePrevia>();
        } catch (const std::system_error&) {
          return nullptr;  // the serial document then fails, saying its port would not open
        }
      });
}

const Registro r{
    {"agente", "[--uma-vez]", "o agente da estação para a aplicação web (corretor MQTT)",
     "Mantém uma conexão de saída com o corretor MQTT da seção [Agente] (Broker, Estacao,\n"
     "Usuario, ArquivoSenha, ArquivoChave, Prefixo, Certificado, Protocolo, Prazo) e imprime os\n"
     "trabalhos assinados que chegam em PREFIXO/ESTACAO/trabalhos, com um resultado por\n"
     "trabalho em resultados, o estado retido em estado e as caixas do operador em\n"
     "perguntas/respostas. Nenhuma porta fica ouvindo nesta máquina. Com --uma-vez,\n"
     "conecta, atende o que estava esperando e sai. Saída 0 ao parar, 1 sem corretor,\n"
     "2 para configuração inválida.",
     Roda}};

}  // namespace
}  // namespace quorvelt::cli
