#include "duktape_hooks.h"

#include <stdatomic.h>

/* Zero-initialised as every static object: no check. */
static _Atomic(qv_duk_timeout_check_fn) qv_check;

qv_duk_timeout_check_fn qv_duk_set_exec_timeout_check(qv_duk_timeout_check_fn check) {
  return atomic_exchange(&qv_check, check);
}

int qv_duk_exec_timeout_check(void *udata) {
  const qv_duk_timeout_check_fn check = atomic_load(&qv_check);
  return udata != 0 && check != 0 ? check(udata) : 0;
}
