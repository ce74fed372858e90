// The gui module's entry: pages, message boxes, the busy pointer and the settings dialog, over
// Qt Gui and Widgets.

#include <fontconfig/fontconfig.h>

#include <QCursor>
#include <QGuiApplication>

#include "adapters/gui/Dialogo.h"
#include "adapters/gui/OperadorQt.h"
#include "adapters/gui/Pagina.h"
#include "adapters/gui/QtApp.h"
#include "adapters/modulos/Modulos.h"
#include "platform/Erros.h"
#include "platform/Falha.h"

namespace quorvelt {

namespace {

class Gui final : public ModuloGui {
 public:
  bool TemTela() override { return qtapp::TemTela(); }
  bool GaranteWidgets() override { return qtapp::GaranteWidgets(); }
  Operador& Caixas() override { return caixas_; }

  bool Ponteiro(bool ocupado) override {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()) || !qtapp::NaThreadDaTela())
      return false;
    if (ocupado) {
      QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    } else {
      QGuiApplication::restoreOverrideCursor();
    }
    return true;
  }

  std::unique_ptr<Documento> NovaPagina(Papel papel) override { return gui::NovaPaginaQt(papel); }

  void AbreDialogo(Plataforma& plataforma) override {
    // Windows belong to the thread of the application; a control on another thread keeps to
    // the console.
    if (!qtapp::NaThreadDaTela()) {
      throw Falha(erro::kSemTela,
                  erro::Mensagem(erro::kSemTela) + ": a janela só abre na thread da aplicação");
    }
    NovoFrmParametro(plataforma)->Abre();
  }

  // fontconfig, which Qt asks for the pages' fonts, answers the way Qt will get them.
  std::string Fonte(const std::string& familia) override {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::string r;
    FcPattern* pedido = FcNameParse(reinterpret_cast<const FcChar8*>(familia.c_str()));
    if (pedido) {
      FcConfigSubstitute(config, pedido, FcMatchPattern);
      FcDefaultSubstitute(pedido);
      FcResult resultado = FcResultNoMatch;
      if (FcPattern* achada = FcFontMatch(config, pedido, &resultado)) {
        FcChar8* nome = nullptr;
        FcChar8* estilo = nullptr;
        if (FcPatternGetString(achada, FC_FAMILY, 0, &nome) == FcResultMatch) {
          r = reinterpret_cast<const char*>(nome);
          if (FcPatternGetString(achada, FC_STYLE, 0, &estilo) == FcResultMatch)
            r += std::string(" ") + reinterpret_cast<const char*>(estilo);
        }
        FcPatternDestroy(achada);
      }
      FcPatternDestroy(pedido);
    }
    FcConfigDestroy(config);
    return r;
  }

 private:
  OperadorQt caixas_;
};

}  // namespace

}  // namespace quorvelt

quorvelt::ModuloGui* quorvelt_modulo_gui(int revisao) {
  static quorvelt::Gui gui;
  return revisao == quorvelt::kRevisaoModulos ? &gui : nullptr;
}
