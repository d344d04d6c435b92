// EXITINFO.BBS: the board's record of the caller, in the RemoteAccess 1.xx
// form the kit works with, and the conversions from and back to the
// RemoteAccess 0.04 and QuickBBS 2.75 forms.
//
// The board's file is never left truncated or half-written under its own
// name: every record the kit writes goes to a temporary name in the same
// directory, is flushed, and is renamed into place. The kept copy
// (EXITINFO.RA0 or EXITINFO.QCK) and the file written back carry the
// spelling the board used.
#pragma once

#include <string_view>

#include "session/ExitInfoRecords.h"

namespace torvex {

/// Converts a 476-byte RemoteAccess 0.04 EXITINFO.BBS (Name) to the 1.xx form, keeping the original as .RA0.
void ConvertRa004Exitinfo(std::string_view Name);
/// Converts a 644-byte QuickBBS 2.75 EXITINFO.BBS (Name) to the 1.xx form, keeping the original as .qck.
void ConvertQbbsExitinfo(std::string_view Name);
/// Writes EXITINFO.BBS back in its RemoteAccess 0.04 form (at exit).
void RestoreRa004Exitinfo();
/// Writes EXITINFO.BBS back in its QuickBBS 2.75 form (at exit).
void RestoreQbbsExitinfo();
/// Deletes Name when it exists.
void DeleteIfExists(std::string_view Name);

// The field moves of the conversions, without files.

/// A 1.xx record from a 0.04 record: bytes 0..452 and 475 carried, 453..474
/// and 476.. zero; the texts at 420 and 426 moved as texts.
Ra1ExitInfo Ra004ToRa1(const Ra004ExitInfo& Old);
/// The 0.04 record from a 1.xx record: the same fields moved back.
Ra004ExitInfo Ra1ToRa004(const Ra1ExitInfo& Cur);
/// A 1.xx record from a QuickBBS record, field by field.
Ra1ExitInfo QbbsToRa1(const Qbbs275ExitInfo& Old);
/// Copies the fields a 1.xx record carries into the kept QuickBBS record;
/// every other byte of Kept stays as the board wrote it.
void Ra1IntoQbbs(const Ra1ExitInfo& Cur, Qbbs275ExitInfo& Kept);

}  // namespace torvex
