#pragma once
// frmParametro: the operator's window for the print settings. It edits the shared settings
// directly: it fills its controls from them when it opens, "Salvar" copies them back and writes
// the store, "Sair" (or Escape, or closing the window) leaves everything as it was. "Testar"
// sends the test text to COM1..COM4 through the dialog's own serial port.
//
// One instance per opening: the constructor builds the window and runs Form_Load.

#include <QDialog>
#include <array>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>

#include "devices/Plataforma.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace quorvelt {

class frmParametro : public QDialog {
 public:
  explicit frmParametro(Plataforma& plataforma);
  ~frmParametro() override;

  // Places the window and fills the controls from the shared settings.
  void Form_Load();
  void cdmSalvarImp_Click();
  void cmdTestImp_Click();
  void cmdSair_Click();

  // A failure raised inside an event handler: the window closes and the opener raises it.
  std::exception_ptr falha() const { return falha_; }
  bool testando() const { return testando_; }
  PortaSerial& Comm1() { return *comm1_; }

  // The window's pixel size for a length in twips at the screen's logical resolution.
  static int Px(int twips, double dpiLogico);

 protected:
  void done(int resultado) override;
  void keyPressEvent(QKeyEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void Monta();
  void Centra();
  std::int16_t PortaEscolhida() const;
  void Guarda(std::exception_ptr f);

  Plataforma& p_;
  std::unique_ptr<PortaSerial> comm1_;
  double dpi_ = 96.0;

  QGroupBox* Frame1 = nullptr;
  QComboBox* cbogParImpCheque = nullptr;
  QLineEdit* txtSerial = nullptr;
  QPushButton* cmdTestImp = nullptr;
  QComboBox* cboSerial = nullptr;
  QCheckBox* chkgFlaCaixinha = nullptr;
  QComboBox* cbogParImpCaixa = nullptr;
  QComboBox* cbogParImpLisCheque = nullptr;
  QComboBox* cbogImprCart = nullptr;
  QPushButton* cdmSalvarImp = nullptr;
  QPushButton* cmdSair = nullptr;

  // Codes seen at opening for the four printer lists, in the order Cheque, Caixa, LisCheque,
  // ImprCart: a code outside its list shows no entry, and is saved back unchanged as long as
  // the operator picks nothing there.
  std::array<std::int16_t, 4> codigosAbertura_{};
  std::optional<std::int16_t> portaForaDaLista_;
  bool portaDigitada_ = false;  // the operator typed into the port box after the last pick

  bool testando_ = false;
  bool fecharAoFim_ = false;
  int resultadoAoFim_ = 0;
  bool centradaComMoldura_ = false;
  std::exception_ptr falha_;
};

}  // namespace quorvelt
