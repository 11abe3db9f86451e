#pragma once
// The CD-Text blocks' codes and texts: the checks of an ISRC (a track's code) and of a catalogue number
// (the disc's MCN) that the CD-Text dialog, the event list and the disc writers share, the cleaning of a
// typed code, and the conversion of typed text into the ISO Latin-1 bytes a block holds (the bytes a
// burn writes as the disc's CD-Text). Editing a whole block is the CD-Text dialog's, which the dialogs
// layer installs here as the program starts.
// Thread: main thread for RUR_DoCDTextSettings; the checks and conversions are pure.

#include "editor/playlist/aps_playlist.h"

#include <cstdint>
#include <string>

// The messages of a code that cannot be stored.
inline constexpr const char kISRCYearCodeMessage[] = "ISRC Year Code is only two digits.";
inline constexpr const char kISRCSerialCodeMessage[] = "ISRC Serial Code is only five digits.";
inline constexpr const char kISRCLengthMessage[] = "ISRC must be 12 characters long.";
inline constexpr const char kMCNLengthMessage[] = "MCN must be 13 characters long.";
inline constexpr const char kMCNDigitsMessage[] = "MCN must be 13 digits.";
inline constexpr const char kMCNCheckDigitMessage[] =
    "MCN check digit is wrong: the 13th digit must be the check digit of the 12 before it.";

// Edits a block in the modal CD-Text dialog: track number 0 is the disc, n >= 1 is track n. True when
// OK was clicked and the block was updated; false when cancelled, when the dialog cannot be made or
// when no dialog is installed (the block is then unchanged). The dialogs install it (playlist_upcalls.h).
bool RUR_DoCDTextSettings(CDTextBlock* block, int32_t trackNumber);

// True when the first 12 characters form an ISRC a burn can write: none of them is a NUL, the first
// five (country and registrant) are upper-case letters or digits, and the last seven (year and serial
// number) are digits. A shorter text is false.
bool isISRCValid(const char* text);
// True when every character of the C string is a decimal digit (an empty string is true).
bool RUR_JustDigits(const char* text);
// True when the first 13 characters are digits: a catalogue number a burn can write.
bool RUR_IsMCNValid(const char* text);
// Whether a block holds any CD-Text (title, performer, songwriter, composer, arranger, the disc's
// message or identification); the code and the genre are not text.
bool RUR_CDTextHoldsText(const CDTextBlock* block);

// A typed code made ready to store, in place: upper-cased, every character other than 0-9, A-Z, '*'
// and '+' removed (spaces and dashes, the grouping a person types, among them).
void RUR_CleanCDTextCode(char* text);
// Why a cleaned code cannot be stored for the disc (track 0) or a track: one of the messages above, or
// null when it can. An empty code can always be stored (it clears the code).
const char* RUR_CDTextCodeProblem(const char* cleaned, int32_t trackNumber);
// Why a code typed for a track (as a person writes it, before cleaning) cannot be an ISRC because of a
// character that no ISRC holds: anything other than a letter, a digit or a grouping mark (space, '-',
// '/', '.', '_'), which cleaning would drop and so shift the parts after it. The message names the
// character and the part it stands in (its place among the code's characters: country 1-2, registrant
// 3-5, year 6-7, serial 8-12); "" when there is no such character.
std::string RUR_TypedISRCProblem(const char* typed);
// Stores a cleaned code (at most 255 characters) as the block's length-prefixed code, the rest of its
// slot cleared.
void RUR_SetCDTextCode(CDTextBlock* block, const char* cleaned);
// The stored code as the dialog shows it: an ISRC of 12 characters grouped 2-3-2-5 with dashes, an MCN
// of 13 grouped 2-3-2-6; a code of another length as it stands; "" when none is stored.
std::string RUR_CDTextCodeShown(const CDTextBlock* block, int32_t trackNumber);
// The track's ISRC for a burn: the 12 characters after the code's length byte, whatever that byte says,
// into isrc (13 bytes, zero-terminated); true when isISRCValid holds for them.
bool RUR_TrackISRC(const CDTextBlock* block, char isrc[13]);
// The disc's catalogue number for a burn: the code's 13 characters into mcn (14 bytes, zero-terminated)
// when the code holds 13 digits (true); else mcn is "" and the answer false.
bool RUR_DiscMCN(const CDTextBlock* block, char mcn[14]);

// Typed text (UTF-8) into a 256-byte text slot as ISO Latin-1: a length byte and at most 255 bytes.
// A character without a Latin-1 form, or a byte that is not UTF-8, becomes '?'. The number of
// characters so replaced.
int32_t RUR_CDTextSlotFromUTF8(const char* utf8, unsigned char slot[256]);
// A slot's Latin-1 bytes as UTF-8, for showing in the dialog.
std::string RUR_CDTextSlotToUTF8(const unsigned char slot[256]);
