#!/usr/bin/env node
// Drives the web example in a headless Chromium, as a salon's operator would: connects, prints
// a tip slip and a card, answers any box, and reads the page's own DOM for each result and its
// pictures. The browser is spoken to over its DevTools pipe (no port is opened for it).
//
//   node navegador.js PAGINA_URL PASTA_SAIDA
// Writes each picture the page shows as PASTA_SAIDA/TIPO-N.png and prints, as JSON, the
// station's status as the page shows it and each result's type and state.
'use strict';
const { spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const [url, saida] = process.argv.slice(2);
if (!saida) {
  console.error('uso: node navegador.js PAGINA_URL PASTA_SAIDA');
  process.exit(2);
}

const perfil = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvelt-chromium-'));
const flags = ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync', `--user-data-dir=${perfil}`,
  '--remote-debugging-pipe'];
if (process.getuid && process.getuid() === 0) flags.push('--no-sandbox');
const navegador = spawn(process.env.CHROMIUM || 'chromium', [...flags, 'about:blank'],
  { stdio: ['ignore', 'ignore', 'pipe', 'pipe', 'pipe'] });
let log = '';
navegador.stderr.on('data', (d) => { log += d; });

// The DevTools protocol: JSON messages ended by a NUL, in on fd 3, out on fd 4.
let proximo = 1;
const esperando = new Map();
let resto = '';
navegador.stdio[4].on('data', (d) => {
  resto += d.toString();
  let i;
  while ((i = resto.indexOf('\0')) >= 0) {
    const m = JSON.parse(resto.slice(0, i));
    resto = resto.slice(i + 1);
    if (m.id && esperando.has(m.id)) {
      const { aceita, recusa } = esperando.get(m.id);
      esperando.delete(m.id);
      if (m.error) recusa(new Error(JSON.stringify(m.error))); else aceita(m.result);
    }
  }
});
function envia(method, params = {}, sessionId) {
  const id = proximo++;
  navegador.stdio[3].write(JSON.stringify({ id, method, params, sessionId }) + '\0');
  return new Promise((aceita, recusa) => esperando.set(id, { aceita, recusa }));
}

const dorme = (ms) => new Promise((r) => setTimeout(r, ms));
let sessao;
async function avalia(expressao) {
  const r = await envia('Runtime.evaluate',
    { expression: expressao, returnByValue: true, awaitPromise: true }, sessao);
  if (r.exceptionDetails) throw new Error(`${expressao}: ${JSON.stringify(r.exceptionDetails)}`);
  return r.result.value;
}
// Waits until `expressao` is true in the page, answering its boxes meanwhile (while the page
// still loads it has no box yet).
async function ate(expressao, segundos, oQue) {
  const fim = Date.now() + segundos * 1000;
  while (Date.now() < fim) {
    await avalia(`(() => { const c = document.getElementById('caixa');
      if (c && !c.hidden) (document.getElementById('caixa-ok').hidden
        ? document.getElementById('caixa-sim') : document.getElementById('caixa-ok')).click();
    })()`);
    if (await avalia(expressao)) return;
    await dorme(100);
  }
  throw new Error(`a página não chegou a: ${oQue}`);
}

async function principal() {
  const { targetInfos } = await envia('Target.getTargets');
  const pagina = targetInfos.find((t) => t.type === 'page');
  ({ sessionId: sessao } = await envia('Target.attachToTarget',
    { targetId: pagina.targetId, flatten: true }));
  await envia('Page.enable', {}, sessao);
  await envia('Page.navigate', { url }, sessao);
  await ate("document.readyState === 'complete' && typeof mqtt === 'object'", 30, 'carregada');
  await avalia("document.getElementById('conectar').click()");
  await ate("document.getElementById('ligacao').dataset.pronto === '1'", 30, 'conectada');
  await ate("document.getElementById('estado').dataset.conexao === 'online'", 30,
    'o estado da estação online');
  for (const tipo of ['caixinha', 'carteirinha']) {
    await avalia(`document.getElementById('${tipo}').click()`);
    await ate(`[...document.querySelectorAll('#resultados li')].some((li) =>
      li.dataset.tipo === '${tipo}' && li.dataset.estado)`, 60, `o resultado da ${tipo}`);
  }
  const lido = await avalia(`({
    estado: document.getElementById('estado').textContent,
    itens: document.getElementById('itens').children.length,
    resultados: [...document.querySelectorAll('#resultados li')].map((li) => ({
      tipo: li.dataset.tipo, estado: li.dataset.estado, texto: li.firstChild.textContent,
      previas: [...li.querySelectorAll('img.previa')].map((i) => i.src.split(',')[1]),
    })),
  })`);
  for (const r of lido.resultados) {
    r.previas.forEach((b64, n) => {
      fs.writeFileSync(path.join(saida, `${r.tipo}-${n + 1}.png`), Buffer.from(b64, 'base64'));
    });
    r.previas = r.previas.length;
  }
  console.log(JSON.stringify(lido));
}

principal().then(() => 0, (e) => {
  console.error(`navegador.js: ${e.message}\n${log.slice(-2000)}`);
  return 1;
}).then(async (status) => {
  try { await envia('Browser.close'); } catch { /* gone already */ }
  const fim = Date.now() + 10000;
  while (navegador.exitCode === null && navegador.signalCode === null && Date.now() < fim) await dorme(50);
  if (navegador.exitCode === null && navegador.signalCode === null) navegador.kill('SIGKILL');
  fs.rmSync(perfil, { recursive: true, force: true });
  process.exit(status);
});
