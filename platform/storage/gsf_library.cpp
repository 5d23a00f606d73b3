// libgsf, which reads and writes compound files, is loaded when the first compound file is
// opened or made, not at the program's start (it brings GObject, GIO, libxml2 and half a dozen
// more with it). The calls the storages make are defined here to forward to the library's own
// definitions (GObject's through the library that brings it); each answers its failure value
// when the library cannot be loaded, and the storages refuse before that with the reason.

#include "platform/storage/gsf_library.h"

#include <gsf/gsf.h>

#include "platform/rtl/lazy_library.h"

namespace qv {

TLazyLibrary& GsfLibrary() {
  static TLazyLibrary library("libgsf-1.so.114", "compound file library");
  return library;
}

}  // namespace qv

#define QV_FORWARD_GSF(ret, name, params, args, failure) \
  QV_FORWARD_LAZY(::qv::GsfLibrary(), ret, name, params, args, failure)

QV_FORWARD_GSF(void, gsf_init, (void), (), void())
QV_FORWARD_GSF(GType, gsf_infile_get_type, (void), (), 0)
QV_FORWARD_GSF(GType, gsf_infile_msole_get_type, (void), (), 0)
QV_FORWARD_GSF(GType, gsf_outfile_get_type, (void), (), 0)
QV_FORWARD_GSF(GType, gsf_outfile_msole_get_type, (void), (), 0)
QV_FORWARD_GSF(GType, gsf_output_get_type, (void), (), 0)
QV_FORWARD_GSF(GType, gsf_output_memory_get_type, (void), (), 0)
QV_FORWARD_GSF(GsfInput*, gsf_infile_child_by_index, (GsfInfile * infile, int i), (infile, i), nullptr)
QV_FORWARD_GSF(char const*, gsf_infile_name_by_index, (GsfInfile * infile, int i), (infile, i), nullptr)
QV_FORWARD_GSF(int, gsf_infile_num_children, (GsfInfile * infile), (infile), -1)
QV_FORWARD_GSF(gboolean, gsf_infile_msole_get_class_id, (GsfInfileMSOle const* ole, guint8* res), (ole, res), FALSE)
QV_FORWARD_GSF(GsfInfile*, gsf_infile_msole_new, (GsfInput * source, GError** err), (source, err), nullptr)
QV_FORWARD_GSF(GsfInput*, gsf_input_memory_new, (guint8 const* buf, gsf_off_t length, gboolean needs_free),
               (buf, length, needs_free), nullptr)
QV_FORWARD_GSF(GsfInput*, gsf_input_stdio_new, (char const* filename, GError** err), (filename, err), nullptr)
QV_FORWARD_GSF(guint8 const*, gsf_input_read, (GsfInput * input, size_t num_bytes, guint8* optional_buffer),
               (input, num_bytes, optional_buffer), nullptr)
// TRUE is the failure of a seek.
QV_FORWARD_GSF(gboolean, gsf_input_seek, (GsfInput * input, gsf_off_t offset, GSeekType whence),
               (input, offset, whence), TRUE)
QV_FORWARD_GSF(gsf_off_t, gsf_input_size, (GsfInput * input), (input), 0)
QV_FORWARD_GSF(GsfOutfile*, gsf_outfile_msole_new, (GsfOutput * sink), (sink), nullptr)
QV_FORWARD_GSF(gboolean, gsf_outfile_msole_set_class_id, (GsfOutfileMSOle * ole, guint8 const* clsid), (ole, clsid),
               FALSE)
QV_FORWARD_GSF(GsfOutput*, gsf_outfile_new_child, (GsfOutfile * outfile, char const* name, gboolean is_dir),
               (outfile, name, is_dir), nullptr)
QV_FORWARD_GSF(gboolean, gsf_output_close, (GsfOutput * output), (output), FALSE)
QV_FORWARD_GSF(const guint8*, gsf_output_memory_get_bytes, (GsfOutputMemory * mem), (mem), nullptr)
QV_FORWARD_GSF(GsfOutput*, gsf_output_memory_new, (void), (), nullptr)
QV_FORWARD_GSF(gsf_off_t, gsf_output_size, (GsfOutput * output), (output), 0)
QV_FORWARD_GSF(gboolean, gsf_output_write, (GsfOutput * output, size_t num_bytes, guint8 const* data),
               (output, num_bytes, data), FALSE)
// GObject's, which the storages call only on objects the library made.
QV_FORWARD_GSF(void, g_object_unref, (gpointer object), (object), void())
QV_FORWARD_GSF(GTypeInstance*, g_type_check_instance_cast, (GTypeInstance * instance, GType iface_type),
               (instance, iface_type), instance)
QV_FORWARD_GSF(gboolean, g_type_check_instance_is_a, (GTypeInstance * instance, GType iface_type),
               (instance, iface_type), FALSE)
// GLib's, for the errors the library reports.
QV_FORWARD_GSF(void, g_error_free, (GError * error), (error), void())
