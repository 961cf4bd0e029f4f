/* A stand-in for the ONNX Runtime library that reports whatever version and
 * build strings the environment gives it, for tests of the loading path:
 *   QL_FAKE_ORT_VERSION     the version string (default "1.23.2")
 *   QL_FAKE_ORT_BUILD_INFO  the build-information string (default "fake build")
 *   QL_FAKE_ORT_PROVIDERS   comma-separated providers (default "CPUExecutionProvider")
 *   QL_FAKE_ORT_ENV_FAIL    when set, creating the environment fails
 *   QL_FAKE_ORT_PROVIDERS_FAIL  when set, listing the providers fails
 *   QL_FAKE_ORT_CUDA, QL_FAKE_ORT_DML
 *                           "ok": appending that provider to session options works
 *                           (and adds "ep=CUDA" or "ep=DML" to their entries); any
 *                           other text: appending fails with that text as message;
 *                           unset: the provider's functions are not implemented
 * It implements only what loading, the provider query and session options need;
 * creating a session fails with a message that lists the configuration entries
 * it was given. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* Hands out a table of function pointers that callers index by fixed slot, reached through
   OrtGetApiBase and then GetApi. Functions that can fail return NULL for success or a
   heap-allocated status, which the caller reads through the error getters and gives back to
   ReleaseStatus. Environment variables are read at the time of each call that depends on them, so
   a change takes effect without reloading. Session options collect their entries as text, and the
   failing session creation echoes that text so that a test can see what was configured. */
#define SLOT_COUNT 276

/* The message is held inline, so one free releases the whole status. Text longer than 1023 bytes
   is cut. */
typedef struct FakeStatus {
  int code;
  char message[1024];
} FakeStatus;

/* Holds key=value pairs joined by commas. The zeroed allocation in CreateSessionOptions makes it
   start as an empty string, which AddSessionConfigEntry relies on. */
typedef struct FakeOptions {
  char entries[512];
} FakeOptions;

/* Static storage starts as NULL, and GetApi takes a NULL first slot to mean that the table still
   has to be filled. */
static void* table[SLOT_COUNT];
/* Only its address is used, as a non-null environment handle. Every created environment is this
   same object, which is why ReleaseEnv frees nothing. */
static int env_token;

static const char* setting(const char* name, const char* fallback) {
  const char* value = getenv(name);
  return value != NULL ? value : fallback;
}

static void* make_status(int code, const char* message) {
  FakeStatus* status = calloc(1, sizeof *status);
  if (status == NULL) return NULL;
  status->code = code;
  /* The text is copied, so callers may pass a local buffer. The fixed "%s" keeps percent signs in
     text from the environment from being read as conversions. */
  snprintf(status->message, sizeof status->message, "%s", message);
  return status;
}

static void* CreateStatus(int code, const char* message) {
  return make_status(code, message);
}
static int GetErrorCode(const void* status) {
  return ((const FakeStatus*)status)->code;
}
static const char* GetErrorMessage(const void* status) {
  return ((const FakeStatus*)status)->message;
}
static void ReleaseStatus(void* status) {
  free(status);
}

static void* CreateEnv(int level, const char* logid, void** out) {
  (void)level;
  (void)logid;
  if (getenv("QL_FAKE_ORT_ENV_FAIL") != NULL) return make_status(1, "fake environment failure");
  *out = &env_token;
  return NULL;
}
static void ReleaseEnv(void* env) {
  (void)env;
}

static void* CreateSessionOptions(void** out) {
  FakeOptions* options = calloc(1, sizeof *options);
  if (options == NULL) return make_status(1, "out of memory");
  *out = options;
  return NULL;
}
/* Fills three slots that share the shape of options plus one int; the value is dropped and does
   not appear among the entries. */
static void* SetInt(void* options, int value) {
  (void)options;
  (void)value;
  return NULL;
}
static void ReleaseSessionOptions(void* options) {
  free(options);
}
static void* AddSessionConfigEntry(void* options, const char* key, const char* value) {
  FakeOptions* o = options;
  size_t used = strlen(o->entries);
  /* With "a=1" stored, used is 3 and adding ep=CUDA gives "a=1,ep=CUDA"; the first entry gets no
     comma. The terminator always fits, so used is at most 511 and the remaining size at least 1.
     An entry that does not fit is cut. */
  snprintf(o->entries + used, sizeof o->entries - used, "%s%s=%s", used ? "," : "", key, value);
  return NULL;
}
static void* CreateSessionFromArray(const void* env, const void* data, size_t length,
                                    const void* options, void** out) {
  char message[600];
  (void)env;
  (void)data;
  (void)length;
  (void)out;
  /* The 600 bytes hold the fixed text and the longest possible entries, 511 characters, without
     cutting. The output handle is left unwritten. */
  snprintf(message, sizeof message, "fake runtime cannot create sessions (config: %s)",
           ((const FakeOptions*)options)->entries);
  return make_status(1, message);
}

static void* GetAvailableProviders(char*** out, int* count) {
  if (getenv("QL_FAKE_ORT_PROVIDERS_FAIL") != NULL)
    return make_status(1, "fake provider list failure");
  const char* list = setting("QL_FAKE_ORT_PROVIDERS", "CPUExecutionProvider");
  /* One name more than there are commas: "A,B" gives 2. An empty setting still gives one name, the
     empty string. */
  int n = 1;
  for (const char* p = list; *p; ++p) n += *p == ',';
  char** names = calloc((size_t)n, sizeof *names);
  if (names == NULL) return make_status(1, "out of memory");
  const char* start = list;
  for (int i = 0; i < n; ++i) {
    const char* end = strchr(start, ',');
    size_t len = end ? (size_t)(end - start) : strlen(start);
    /* The extra zeroed byte terminates the name, since memcpy copies only the characters before
       the comma. */
    names[i] = calloc(len + 1, 1);
    if (names[i] != NULL) memcpy(names[i], start, len);
    /* Steps past the comma, or onto the terminator after the last name. */
    start = end ? end + 1 : start + len;
  }
  *out = names;
  *count = n;
  return NULL;
}
/* Undoes GetAvailableProviders: the names were allocated one by one, so they go first and the
   array holding them last. The count must be the one returned with the array. */
static void* ReleaseAvailableProviders(char** names, int count) {
  for (int i = 0; i < count; ++i) free(names[i]);
  free(names);
  return NULL;
}

/* The execution providers: behaviour by QL_FAKE_ORT_CUDA / QL_FAKE_ORT_DML. */
static int cuda_token;
/* An unset variable gives code 9, any text but "ok" gives code 1 with that text as message, and
   "ok" records an ep entry in the options, which makes the append visible in the session error. */
static void* append_provider(void* options, const char* variable, const char* entry) {
  const char* behaviour = getenv(variable);
  if (behaviour == NULL) return make_status(9, "not implemented by the fake runtime");
  if (strcmp(behaviour, "ok") != 0) return make_status(1, behaviour);
  return AddSessionConfigEntry(options, "ep", entry);
}
static void* CreateCUDAProviderOptions(void** out) {
  /* Only an unset variable fails here. A failure text lets the options be created, so the error
     comes from AppendCuda, the later step. */
  if (getenv("QL_FAKE_ORT_CUDA") == NULL)
    return make_status(9, "not implemented by the fake runtime");
  *out = &cuda_token;
  return NULL;
}
static void* UpdateCUDAProviderOptions(void* cuda, const char* const* keys,
                                       const char* const* values, size_t count) {
  (void)cuda;
  (void)keys;
  (void)values;
  (void)count;
  return NULL;
}
static void ReleaseCUDAProviderOptions(void* cuda) {
  (void)cuda;
}
static void* AppendCuda(void* options, const void* cuda) {
  (void)cuda;
  return append_provider(options, "QL_FAKE_ORT_CUDA", "CUDA");
}
static void* AppendDml(void* options, const void* device) {
  (void)device;
  return append_provider(options, "QL_FAKE_ORT_DML", "DML");
}
/* Only slot 5 is ever filled; the others stay NULL and must not be called. */
static void* dml_table[8];
static void* GetExecutionProviderApi(const char* name, uint32_t version, const void** out) {
  (void)version;
  /* Other provider names are refused even when the DML variable is set. A failure text in the
     variable passes here and comes back from AppendDml. */
  if (strcmp(name, "DML") != 0 || getenv("QL_FAKE_ORT_DML") == NULL) {
    return make_status(9, "not implemented by the fake runtime");
  }
  dml_table[5] = (void*)AppendDml;
  *out = dml_table;
  return NULL;
}
static void* SetOption(void* options) {
  (void)options;
  return NULL;
}

static const char* GetBuildInfoString(void) {
  return setting("QL_FAKE_ORT_BUILD_INFO", "fake build");
}

/* Any other slot: a failure status (harmless for the few void slots). */
static void* Unimplemented(void) {
  return make_status(9, "not implemented by the fake runtime");
}

static const void* GetApi(uint32_t version) {
  /* Versions 1 to 17 all get the same table; 0 and 18 or above get NULL, the way a runtime says it
     does not support the requested version. */
  if (version < 1 || version > 17) return NULL;
  if (table[0] == NULL) {
    /* The default goes in first so that slots not overwritten below return a status instead of
       being null pointers. The indices must match the positions in ONNX Runtime's OrtApi
       structure, because callers find functions by position and not by name. */
    for (int i = 0; i < SLOT_COUNT; ++i) table[i] = (void*)Unimplemented;
    table[0] = (void*)CreateStatus;
    table[1] = (void*)GetErrorCode;
    table[2] = (void*)GetErrorMessage;
    table[3] = (void*)CreateEnv;
    table[8] = (void*)CreateSessionFromArray;
    table[10] = (void*)CreateSessionOptions;
    table[13] = (void*)SetInt;
    table[17] = (void*)SetOption;
    table[23] = (void*)SetInt;
    table[24] = (void*)SetInt;
    table[92] = (void*)ReleaseEnv;
    table[93] = (void*)ReleaseStatus;
    table[100] = (void*)ReleaseSessionOptions;
    table[125] = (void*)GetAvailableProviders;
    table[126] = (void*)ReleaseAvailableProviders;
    table[130] = (void*)AddSessionConfigEntry;
    table[195] = (void*)GetExecutionProviderApi;
    table[204] = (void*)AppendCuda;
    table[205] = (void*)CreateCUDAProviderOptions;
    table[206] = (void*)UpdateCUDAProviderOptions;
    table[208] = (void*)ReleaseCUDAProviderOptions;
    table[254] = (void*)GetBuildInfoString;
  }
  return table;
}

static const char* GetVersionString(void) {
  return setting("QL_FAKE_ORT_VERSION", "1.23.2");
}

typedef struct ApiBase {
  const void* (*GetApi)(uint32_t);
  const char* (*GetVersionString)(void);
} ApiBase;

/* The order of the two members is what callers depend on: GetApi first, then the version string,
   as in the runtime's own OrtApiBase. */
static const ApiBase api_base = {GetApi, GetVersionString};

/* The one function here with external linkage, under the name a loader looks up. The result is
   static and needs no release. */
const ApiBase* OrtGetApiBase(void) {
  return &api_base;
}
