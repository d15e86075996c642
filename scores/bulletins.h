// The month's top and worst five as two bulletins for the BBS to show: a
// plain text file and an ANSI colour file with the same text.
#pragma once

void write_bulletins();
