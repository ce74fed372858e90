// modprint agente [--uma-vez]: the station's agent for the salon's web application, over the
// broker named in the store's [Agente] section.

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "agente/Roda.h"
#include "app/modprint/Verbos.h"
#include "twin/preview/Previa.h"
#include "twin/virtual/LeitorPty.h"
#include "twin/virtual/Paginas.h"

namespace quorvelt::cli {
namespace {

// A page printer's document (PDF) drawn page by page by the system's page program, within its
// limits of time and memory, in a folder of its own removed afterwards; at most a few pages (a
// check, a card, a batch of slips on a sheet).
agente::Figuras DesenhaPaginas(const std::string& pdf) {
  namespace fs = std::filesystem;
  agente::Figuras r;
  std::error_code ec;
  fs::path pasta;
  std::random_device aleatorio;
  for (int i = 0; pasta.empty(); ++i) {
    const fs::path p =
        fs::temp_directory_path(ec) / ("quorvelt-pagina-" + std::to_string(aleatorio()));
    if (fs::create_directory(p, ec)) pasta = p;
    if (pasta.empty() && i > 100) {
      r.motivo = "não foi possível criar uma pasta temporária para desenhar a página";
      return r;
    }
  }
  fs::permissions(pasta, fs::perms::owner_all, fs::perm_options::replace, ec);
  const auto d =
      paginas::Desenha(pdf, paginas::Tipo::Pdf, pasta.string(), 4, std::chrono::seconds(20));
  for (const auto& arquivo : d.paginas) {
    std::ifstream in(arquivo, std::ios::binary);
    std::ostringstream png;
    png << in.rdbuf();
    if (!png.str().empty()) r.pngs.push_back(png.str());
  }
  if (r.pngs.empty()) r.motivo = "a página não pôde ser desenhada: " + d.motivo;
  fs::remove_all(pasta, ec);
  return r;
}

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
  // A job's picture: the twin's reading of the bytes it sent, one PNG per slip, leaf or label;
  // a page printer's document, one PNG per page.
  return agente::Roda(
      umaVez,
      [](const std::string& bytes) {
        agente::Figuras f;
        if (bytes.empty()) return f;
        if (paginas::Reconhece(bytes) == paginas::Tipo::Pdf) return DesenhaPaginas(bytes);
        for (const auto& p : previa::Le(bytes, previa::Reconhece(bytes)).paginas) {
          std::string png = previa::Png(p.desenho, p.pontosPorPolegada);
          if (!png.empty()) f.pngs.push_back(std::move(png));
        }
        return f;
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
