// Memory that only the start-up needed (the font database's scratch, the
// dialog template's parse, the first pictures' temporaries, the desktop's
// connection to the display) stays in the C library's heap once freed; this
// closes the connection and gives the heap's whole free pages back to the
// system once the window has settled.
#pragma once

void GiveBackStartupMemorySoon();
