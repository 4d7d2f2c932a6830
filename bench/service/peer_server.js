// The comparison peer of bench/service/run: the record load and save of the
// service on Express and better-sqlite3 (WAL, synchronous=FULL), one worker
// process per PEER_WORKERS. The bench installs the packages; none is kept
// in the repository.
'use strict';
const cluster = require('node:cluster');
const fs = require('node:fs');
const Database = require('better-sqlite3');

const file = process.env.PEER_DB;
const port = Number(process.env.PEER_PORT);
const workers = Number(process.env.PEER_WORKERS || 7);

function open() {
  const db = new Database(file, { timeout: 10000 });
  db.pragma('journal_mode = WAL');
  db.pragma('synchronous = FULL');
  return db;
}

if (cluster.isPrimary) {
  const db = open();
  db.exec('CREATE TABLE IF NOT EXISTS records (id TEXT PRIMARY KEY, body TEXT NOT NULL)');
  // The same records as the service holds, one JSON record a line.
  const put = db.prepare('INSERT OR REPLACE INTO records(id, body) VALUES(?, ?)');
  const seed = db.transaction((lines) => {
    for (const line of lines) if (line) put.run(JSON.parse(line).userID, line);
  });
  seed(fs.readFileSync(process.env.PEER_SEED, 'utf8').split('\n'));
  db.close();
  for (let i = 0; i < workers; i++) cluster.fork();
  cluster.on('exit', () => process.exit(1));
} else {
  const express = require('express');
  const db = open();
  const load = db.prepare('SELECT body FROM records WHERE id = ?');
  const save = db.prepare(
    'INSERT INTO records(id, body) VALUES(?, ?) ON CONFLICT(id) DO UPDATE SET body = excluded.body');
  const app = express();
  app.disable('x-powered-by');
  app.use(express.text({ type: '*/*', limit: '64kb' }));
  const parse = (text) => {
    try {
      const value = JSON.parse(text);
      return value && typeof value === 'object' && !Array.isArray(value) ? value : null;
    } catch {
      return null;
    }
  };
  app.post('/prod/loaduser', (req, res) => {
    const body = parse(req.body);
    if (!body || typeof body.id !== 'string') return res.status(400).json({ error: 'bad request' });
    const row = load.get(body.id);
    if (!row) return res.status(404).json({ error: 'KeyError' });
    res.type('application/json').send(row.body);
  });
  app.post('/prod/saveusersettings', (req, res) => {
    const record = parse(req.body);
    if (!record || typeof record.userID !== 'string' || record.userID === '')
      return res.status(400).json({ error: 'bad request' });
    save.run(record.userID, req.body);
    res.json({ message: 'saved' });
  });
  app.listen(port, '127.0.0.1');
}
