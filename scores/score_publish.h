// The files made from the score file for others to read: the two score
// bulletins. They are made once the score lock is let go, so that a node
// holds the score lock only for its reload and its crash-safe save, and
// they always end as the newest score file gives them, however nodes that
// record one after the other overtake each other on the way:
//
// - they are made under a lock of their own (VTR-KENO.BLK beside the score
//   file), from the score file as it is once that lock is had, never from
//   what this node saved: a node that saved earlier and comes later never
//   undoes the files of one that saved after it;
// - the lock file keeps a stamp of what the files were last made from and
//   what they are (the score file's bytes, and the place and the identity
//   of each file made); a node that finds them made from the score file as
//   it is, and still there, leaves them be;
// - the stamp is wiped before the files are replaced and set again once
//   every one is in place: a node killed halfway leaves no stamp, and the
//   next one makes them all again;
// - a node about to save a result says so first (publish_announce: a
//   shared mark on the lock file, held until its own publish_scores is
//   done). A node that has the lock and sees another's mark leaves the
//   files to that one, which reads the score file later than now: the
//   files are made once when the nodes' recordings come close together,
//   by the last of them. A node lets go of its mark before its lock, so
//   the last one always finds none but its own.
//
// Each file is replaced whole (a new file, flushed, renamed into place), so
// a crash at any moment leaves each one old or new, never torn. The folder
// is not flushed after: a crash that undoes a new name leaves a file that
// the stamp does not name, and the next node to publish makes it again.
#pragma once

// Remakes every file made from the score file when it does not already
// show the score file as it is. A file that cannot be written, a lock kept
// past OPEN_RETRY_SECONDS or a score file that cannot be read is a line in
// the log; none ends the call.
void publish_scores();

// Said before a save whose result publish_scores will publish: other nodes
// that publish meanwhile leave the files to this one. Nothing when the
// lock file cannot be opened.
void publish_announce();
