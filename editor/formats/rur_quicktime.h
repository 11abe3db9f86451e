#pragma once
// Movies and every file only the movie layer reads (compressed sound, MP3, FLAC, Ogg, .au, WAVE of
// other codings, RF64): one sound track is converted into a mono or stereo AIFF workspace that the
// document edits (24-bit for a source of more than 16 bits or of floating-point samples, else 16-bit;
// a track of more channels is mixed into stereo, with a message), and the markers travel as the
// movie's cue track. Saving as a movie is here too.

#include "editor/common/rur_types.h"
#include "editor/formats/rur_quicktime_state.h"
#include "platform/quicktime/Movies.h"

#include <vector>

// Imports the file of the record (opened by RUR_New) into a workspace; the record then describes the
// workspace (an AIFF file read by the AIFF reader), the window (may be null) names the movie file
// and holds its cue points as markers. True on success; false after a message.
Boolean RUR_ImportQTTrack(RURFile* file, RURWin* window);
// The same without any message when the file cannot be imported (a reader that offers a file to the
// import first reports its own reason then).
Boolean RUR_ImportQTTrackQuietly(RURFile* file, RURWin* window);
// The sound track to edit: the only one, the one chosen in the track chooser, or null (after a
// message when the movie has none).
Track PickMovieSoundTrack(Movie movie);
// The cue track (a text track holding the cue signature), or null.
Track GetQTCueTrack(Movie movie, Media* media);
// Adds the cue track's cue points as markers: frame trunc(rate x time / movie time scale). 0.
int16_t ReadQTMarkerCues(RURWin* window, Movie movie, double rate);
// Gives the movie to be written the cue track of the document's plain markers (its cue list replaced;
// left empty, no cue track, when the document has none): the first at its own time, each lasting to
// the next plain marker, the last to the end of the document; in the movie's time scale (600). The
// writer drops the source movie's old cue tracks. Nothing for a null movie.
void AddQTMarkerCues(RURWin* window, MovieSoundTrackWrite* movie);
// A row of the track chooser: "Track %d\tMono\t16-bit\t44100Hz\tIMA 4:1".
std::string RUR_SoundTrackRow(Track track);

// Saves the document as a movie: a new movie, or (newFile 0, or a document that came from a movie) the
// source movie with the edited sound track replaced. 1 on success, 0 on failure or cancel; the target
// is replaced only by a whole new file. Keeping the source track's compression copies its packets
// while the document still plays that track's sound unchanged, and else encodes the document at the
// track's bit rate.
Boolean RUR_SaveQuickTime(RURWin* window, OSType compression, Boolean newFile, int16_t formatOverride,
                          CFStringRef name, FSSpec target, Boolean replace);

// Through the windows' routines (formats_upcalls.h): true when a movie window was there to let its movie go; 1 when shown again.
bool RUR_MovieWindowHooksClose();
int16_t RUR_MovieWindowHooksOpen(RURWin* window, const FSSpec* movie);

