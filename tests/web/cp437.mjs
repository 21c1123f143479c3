// Code page 437 as pcscript's `screen` prints it: the character each byte shows, 00h and FFh as
// blanks. Read from host/cp437.cpp's table, so that the differential test compares against the
// very characters pcscript prints.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { root } from './harness.mjs';

function readTable() {
  const source = readFileSync(path.join(root, 'host/cp437.cpp'), 'utf8');
  const body = /kGlyphs = \{([\s\S]*?)\};/.exec(source)[1];
  // Its entries are C string literals whose only escapes, \" and \\, JSON shares.
  const glyphs = [...body.matchAll(/"(?:\\.|[^"\\])*"/g)].map((m) => JSON.parse(m[0]));
  if (glyphs.length !== 256) throw new Error(`host/cp437.cpp: ${glyphs.length} glyphs, not 256`);
  return glyphs;
}

export const CP437 = readTable();
