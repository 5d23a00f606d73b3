// The Firebird client library, loaded at the first connection to a Firebird server: its API
// functions are defined here to forward to the library's own, so the driver calls the declared
// API as it stands. A function called while the library cannot be loaded answers the
// "unavailable" status (the driver refuses to connect before that).

#include "platform/dbengine/firebird_client.h"

#include <ibase.h>

namespace qv {

TLazyLibrary& FirebirdClientLibrary() {
  static TLazyLibrary library("libfbclient.so.2", "Firebird client library");
  return library;
}

namespace {

ISC_STATUS Unavailable(ISC_STATUS* status) {
  if (status) {
    status[0] = isc_arg_gds;
    status[1] = isc_unavailable;
    status[2] = isc_arg_end;
  }
  return isc_unavailable;
}

}  // namespace
}  // namespace qv

#define QV_FB(ret, name, params, args, failure) \
  QV_FORWARD_LAZY(::qv::FirebirdClientLibrary(), ret, name, params, args, failure)
#define QV_FB_STATUS(name, params, args) QV_FB(ISC_STATUS, name, params, args, ::qv::Unavailable(status))

QV_FB_STATUS(isc_attach_database,
             (ISC_STATUS * status, short length, const ISC_SCHAR* name, isc_db_handle* db, short dpb_length,
              const ISC_SCHAR* dpb),
             (status, length, name, db, dpb_length, dpb))
QV_FB_STATUS(isc_create_database,
             (ISC_STATUS * status, short length, const ISC_SCHAR* name, isc_db_handle* db, short dpb_length,
              const ISC_SCHAR* dpb, short type),
             (status, length, name, db, dpb_length, dpb, type))
QV_FB_STATUS(isc_detach_database, (ISC_STATUS * status, isc_db_handle* db), (status, db))
QV_FB_STATUS(isc_commit_transaction, (ISC_STATUS * status, isc_tr_handle* tr), (status, tr))
QV_FB_STATUS(isc_rollback_transaction, (ISC_STATUS * status, isc_tr_handle* tr), (status, tr))
QV_FB_STATUS(isc_dsql_allocate_statement, (ISC_STATUS * status, isc_db_handle* db, isc_stmt_handle* statement),
             (status, db, statement))
QV_FB_STATUS(isc_dsql_free_statement, (ISC_STATUS * status, isc_stmt_handle* statement, unsigned short option),
             (status, statement, option))
QV_FB_STATUS(isc_dsql_prepare,
             (ISC_STATUS * status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short length,
              const ISC_SCHAR* sql, unsigned short dialect, XSQLDA* area),
             (status, tr, statement, length, sql, dialect, area))
QV_FB_STATUS(isc_dsql_describe, (ISC_STATUS * status, isc_stmt_handle* statement, unsigned short version, XSQLDA* area),
             (status, statement, version, area))
QV_FB_STATUS(isc_dsql_describe_bind,
             (ISC_STATUS * status, isc_stmt_handle* statement, unsigned short version, XSQLDA* area),
             (status, statement, version, area))
QV_FB_STATUS(isc_dsql_execute,
             (ISC_STATUS * status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short version,
              const XSQLDA* area),
             (status, tr, statement, version, area))
QV_FB_STATUS(isc_dsql_execute2,
             (ISC_STATUS * status, isc_tr_handle* tr, isc_stmt_handle* statement, unsigned short version,
              const XSQLDA* in, const XSQLDA* out),
             (status, tr, statement, version, in, out))
QV_FB_STATUS(isc_dsql_fetch,
             (ISC_STATUS * status, isc_stmt_handle* statement, unsigned short version, const XSQLDA* area),
             (status, statement, version, area))
QV_FB_STATUS(isc_dsql_sql_info,
             (ISC_STATUS * status, isc_stmt_handle* statement, short items_length, const ISC_SCHAR* items,
              short buffer_length, ISC_SCHAR* buffer),
             (status, statement, items_length, items, buffer_length, buffer))
QV_FB_STATUS(isc_open_blob2,
             (ISC_STATUS * status, isc_db_handle* db, isc_tr_handle* tr, isc_blob_handle* blob, ISC_QUAD* id,
              ISC_USHORT bpb_length, const ISC_UCHAR* bpb),
             (status, db, tr, blob, id, bpb_length, bpb))
QV_FB_STATUS(isc_create_blob2,
             (ISC_STATUS * status, isc_db_handle* db, isc_tr_handle* tr, isc_blob_handle* blob, ISC_QUAD* id,
              short bpb_length, const ISC_SCHAR* bpb),
             (status, db, tr, blob, id, bpb_length, bpb))
QV_FB_STATUS(isc_get_segment,
             (ISC_STATUS * status, isc_blob_handle* blob, unsigned short* length, unsigned short buffer_length,
              ISC_SCHAR* buffer),
             (status, blob, length, buffer_length, buffer))
QV_FB_STATUS(isc_put_segment,
             (ISC_STATUS * status, isc_blob_handle* blob, unsigned short length, const ISC_SCHAR* buffer),
             (status, blob, length, buffer))
QV_FB_STATUS(isc_close_blob, (ISC_STATUS * status, isc_blob_handle* blob), (status, blob))
QV_FB_STATUS(isc_cancel_blob, (ISC_STATUS * status, isc_blob_handle* blob), (status, blob))
QV_FB(ISC_LONG, isc_sqlcode, (const ISC_STATUS* status), (status), 0)
QV_FB(ISC_LONG, isc_vax_integer, (const ISC_SCHAR* bytes, short length), (bytes, length), 0)
QV_FB(ISC_LONG, fb_interpret, (ISC_SCHAR * text, unsigned int size, const ISC_STATUS** status), (text, size, status), 0)

extern "C" void isc_decode_timestamp(const ISC_TIMESTAMP* stamp, void* time) {
  static const auto forwarded =
      ::qv::LazySymbol<void(const ISC_TIMESTAMP*, void*)>(::qv::FirebirdClientLibrary(), "isc_decode_timestamp");
  if (forwarded && !::qv::LazyLibrariesEnded()) forwarded(stamp, time);
}

QV_FB_STATUS(isc_start_multiple, (ISC_STATUS * status, isc_tr_handle* tr, short count, void* vector),
             (status, tr, count, vector))
