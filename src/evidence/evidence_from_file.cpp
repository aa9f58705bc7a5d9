/*
 * Opens the record beside its writer, tells a missing record from a failed read, and hands the
 * open reader to GatherEvidence; the answer carries a report, the missing flag or the reader's
 * message.
 */
#include "evidence/evidence_from_file.h"

#include "record/record_reader.h"

namespace zl {

EvidenceAnswer GatherEvidenceAt(const std::string& record_path, const EvidenceRequest& request) {
  EvidenceAnswer answer;
  RecordReader reader;
  switch (reader.Open(record_path, RecordReadMode::kBesideWriter)) {
    case RecordOpenResult::kOk:
      break;
    case RecordOpenResult::kMissing:
      answer.missing = true;
      return answer;
    default:
      answer.error = reader.ErrorMessage();
      return answer;
  }
  answer.report = GatherEvidence(reader, request);
  if (!answer.report) answer.error = reader.ErrorMessage();
  return answer;
}

}  // namespace zl
