// Writes printer streams with two independent ESC/POS writers into the folder given as the
// first argument, one file a stream, for the twin's tests to draw and read back.
'use strict';
const fs = require('fs');
const path = require('path');
const receiptline = require('receiptline');
const { Printer, InMemory, Align, Style, Drawer } = require('escpos-buffer');

const pasta = process.argv[2];

// receiptline: its own markdown-like receipt, turned into ESC/POS for a 48-column printer.
const recibo = `^^^SALAO BELA VISTA
Rua das Flores, 100
---
Corte | 45,00
Escova | 30,00
---
^TOTAL | ^75,00
{code:7891234567895; option:ean,hri}
{code:BQV-12345; option:code128,2,72,hri}
{code:https://quorvelt.test/caixinha/000123; option:qrcode,4,m}
Obrigado pela visita
=`;
function receiptlineEm(nome, doc, opcoes) {
  const bytes = receiptline.transform(doc, Object.assign({ command: 'escpos', cpl: 48 }, opcoes));
  fs.writeFileSync(path.join(pasta, nome), Buffer.from(bytes, 'binary'));
}
receiptlineEm('receiptline-recibo.bin', recibo, { encoding: 'cp437' });
receiptlineEm('receiptline-barras.bin', `{code:012345678905; option:upc,hri}
{code:96385074; option:ean,hri}
{code:CODE39 TEST; option:code39,hri}
{code:1234567890; option:itf,hri}
{code:A12345B; option:nw7,hri}
{code:CODE93TEST; option:code93,hri}
=`, { encoding: 'cp437' });

// escpos-buffer: a receipt on an Epson TM-T20 profile, with styles, a QR code and the drawer.
async function escposBuffer() {
  const conexao = new InMemory();
  const p = await Printer.CONNECT('TM-T20', conexao);
  await p.writeln('LOJA BELA VISTA', Style.Bold | Style.DoubleHeight, Align.Center);
  await p.writeln('Caixinha 000123');
  await p.writeln('Valor: 15,00', Style.DoubleWidth, Align.Right);
  await p.qrcode('000123 15,00', 6);
  await p.writeln('Obrigado', Style.Underline, Align.Center);
  await p.feed(2);
  await p.cutter();
  await p.drawer(Drawer.First, 100, 200);
  fs.writeFileSync(path.join(pasta, 'escpos-buffer-recibo.bin'), conexao.buffer());
}
escposBuffer().catch((e) => {
  console.error(e);
  process.exit(1);
});
