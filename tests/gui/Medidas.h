#pragma once
// Measures every text of a window against the room its control gives it, the way the window's
// style lays the control out: a caption, a list entry or a box's text that would be clipped or
// scrolled is reported with the two widths.

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <string>
#include <vector>

namespace quorvelt::teste {

// Room for text in a line edit: its contents less the text margins and the two pixels the
// editor keeps on each side; the cursor after the last character needs one pixel more.
inline int LarguraDoEditor(const QLineEdit* e) {
  QStyleOptionFrame o;
  o.initFrom(e);
  o.rect = e->rect();
  o.lineWidth = e->hasFrame() ? e->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &o, e) : 0;
  o.midLineWidth = 0;
  o.state |= QStyle::State_Sunken;
  const QRect r = e->style()->subElementRect(QStyle::SE_LineEditContents, &o, e);
  return r.width() - e->textMargins().left() - e->textMargins().right() - 2 * 2 - 1;
}

struct Medida {
  std::string onde, texto;
  int precisa, tem;  // pixels
};

inline std::vector<Medida> TextosQueNaoCabem(QWidget& janela) {
  std::vector<Medida> r;
  const auto Confere = [&r](const QWidget* w, const QString& texto, int precisa, int tem) {
    if (precisa > tem)
      r.push_back({w->objectName().toStdString(), texto.toStdString(), precisa, tem});
  };
  for (QWidget* w : janela.findChildren<QWidget*>()) {
    // The parts a control makes for itself (a box's editor, its list) are measured with it.
    if (w->objectName().isEmpty() || qobject_cast<QComboBox*>(w->parentWidget())) continue;
    const QFontMetrics fm = w->fontMetrics();
    const QStyle* s = w->style();
    if (auto* l = qobject_cast<QLabel*>(w)) {
      Confere(w, l->text(), fm.horizontalAdvance(l->text()), l->contentsRect().width());
      Confere(w, l->text() + " (altura)", fm.height(), l->contentsRect().height());
    } else if (auto* b = qobject_cast<QAbstractButton*>(w)) {
      QStyleOptionButton o;
      o.initFrom(b);
      o.text = b->text();
      const auto parte =
          qobject_cast<QCheckBox*>(w) ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents;
      const QRect t = s->subElementRect(parte, &o, b);
      Confere(w, b->text(), fm.horizontalAdvance(b->text()), t.width());
      Confere(w, b->text() + " (altura)", fm.height(), t.height());
    } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
      QStyleOptionGroupBox o;
      o.initFrom(g);
      o.text = g->title();
      o.lineWidth = 1;
      o.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      o.textAlignment = g->alignment();
      const QRect t = s->subControlRect(QStyle::CC_GroupBox, &o, QStyle::SC_GroupBoxLabel, g);
      Confere(w, g->title(), fm.horizontalAdvance(g->title()), t.width());
      Confere(w, g->title() + " (fim)", t.right(), g->rect().right());
    } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
      // Closed, the box shows its entry in the edit field: a list draws it one pixel in from
      // each side, a box that takes typed text in its editor.
      QStyleOptionComboBox o;
      o.initFrom(cb);
      o.editable = cb->isEditable();
      o.frame = cb->hasFrame();
      const QRect campo =
          s->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxEditField, cb);
      const int tem = cb->lineEdit() ? LarguraDoEditor(cb->lineEdit()) : campo.width() - 2;
      for (int i = 0; i < cb->count(); ++i) {
        Confere(w, cb->itemText(i), fm.horizontalAdvance(cb->itemText(i)), tem);
      }
      Confere(w, "(altura)", fm.height(),
              cb->lineEdit() ? cb->lineEdit()->height() : campo.height());
      // Open, each entry has the row the list's view gives it.
      QAbstractItemView* v = cb->view();
      cb->showPopup();
      for (int i = 0; i < cb->count(); ++i) {
        Confere(w, cb->itemText(i) + " (lista)",
                v->sizeHintForIndex(cb->model()->index(i, 0)).width(), v->viewport()->width());
      }
      cb->hidePopup();
    } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
      Confere(w, e->text(), e->fontMetrics().horizontalAdvance(e->text()), LarguraDoEditor(e));
    }
  }
  return r;
}

inline std::string Descreve(const std::vector<Medida>& ms) {
  std::string r;
  for (const auto& m : ms) {
    r += m.onde + " \"" + m.texto + "\": precisa " + std::to_string(m.precisa) + " px, tem " +
         std::to_string(m.tem) + "\n";
  }
  return r;
}

}  // namespace quorvelt::teste
