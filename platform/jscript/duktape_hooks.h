#pragma once
/* The hook behind Duktape's execution time-out check (DUK_USE_EXEC_TIMEOUT_CHECK in the
   project's build of Duktape). The executor asks it, every few hundred thousand instructions,
   whether the run that owns the heap whose user data is `udata` must stop; a heap without
   user data (one made by duk_create_heap_default) never stops. */

#if defined(__cplusplus)
extern "C" {
#endif

typedef int (*qv_duk_timeout_check_fn)(void *udata);

/* Installs the check (null: none); answers the one before. */
qv_duk_timeout_check_fn qv_duk_set_exec_timeout_check(qv_duk_timeout_check_fn check);

/* What the executor calls: nonzero to stop the run with a RangeError "execution timeout". */
int qv_duk_exec_timeout_check(void *udata);

#if defined(__cplusplus)
}
#endif
