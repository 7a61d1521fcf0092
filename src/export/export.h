// The Export command: from the BBS's areas into the reply packet.
//
// export_replies() (the command called "export"; the word is reserved in C++)
// sends every new message of every configured, writable conference into
// TEMPDIR\<bbsid>.MSG, has COMPRESS pack it into REPDIR\<bbsid>.REP and ends
// the run through close_shop or close_shop2. It never returns.
#pragma once

[[noreturn]] void export_replies();
