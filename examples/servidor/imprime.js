#!/usr/bin/env node
// Signs one job, publishes it to a station and prints its result (and answers nothing: the
// operator's boxes are for the page). The job's id may be given, so the same job can be sent
// again: the station prints it once and answers the copy "ja-impresso".
//
//   node imprime.js URL USUARIO ARQUIVO_SENHA ARQUIVO_CHAVE ESTACAO 'JSON_DOS_CAMPOS'
//   node imprime.js mqtt://127.0.0.1:1883 servidor senha.txt chave.txt balcao01 \
//        '{"tipo":"carteirinha","codigo":"12345","nome":"Maria"}'
'use strict';
const fs = require('node:fs');
const mqtt = require('mqtt');
const { envelope, trabalho } = require('./assina');

const [url, usuario, arquivoSenha, arquivoChave, estacao, campos] = process.argv.slice(2);
if (!campos) {
  console.error('uso: node imprime.js URL USUARIO ARQUIVO_SENHA ARQUIVO_CHAVE ESTACAO JSON');
  process.exit(2);
}
const le = (f) => fs.readFileSync(f, 'utf8').replace(/\r?\n$/, '');
const prefixo = process.env.QUORVELT_PREFIXO || 'quorvelt';
const t = trabalho(estacao, JSON.parse(campos));
const cliente = mqtt.connect(url, { username: usuario, password: le(arquivoSenha), protocolVersion: 4 });
cliente.on('connect', () => {
  cliente.subscribe(`${prefixo}/${estacao}/resultados`, { qos: 1 }, () => {
    cliente.publish(`${prefixo}/${estacao}/trabalhos`, envelope(t, le(arquivoChave)), { qos: 1 });
  });
});
let respondido = false;
cliente.on('message', (_topico, carga) => {
  const r = JSON.parse(carga.toString());
  if (r.id !== t.id || respondido) return;
  respondido = true;
  console.log(JSON.stringify(r));
  const status = r.estado === 'impresso' || r.estado === 'ja-impresso' ? 0 : 1;
  cliente.end(false, {}, () => process.exit(status));
});
cliente.on('error', (e) => {
  if (respondido) return;
  console.error(`imprime.js: ${e.message}`);
  process.exit(1);
});
