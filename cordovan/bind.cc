// Key binding: binding keys and key sequences to functions, key maps and
// macros, translating key-sequence text with backslash escapes, and the
// queries that find a sequence's binding or a function's sequences.

#include "cordovan/cvprivate.h"

#include "utility/xmalloc.h"

#include <cstring>
#include <string>
#include <vector>

// Keeps key maps as tables of tagged entries: an entry holds a function, a macro text or a further
// map, and a key sequence is a path through such maps. cv_generic_bind translates sequence text
// into key bytes and walks them, making maps where they are needed; single keys take the shorter
// way through cv_bind_key. The queries read the same tables. Built-in maps are filled late, so
// _cv_need_keymaps runs before entries are looked at, while an early plain key is queued. This
// variable holds the map that the last successful binding went into.
cv_keymap cv_binding_keymap;

// Binds E to F, freeing a macro text the entry owned (as binding a
// sequence over a macro does).
static void bind_function_entry(cv_keymap_entry &e, cv_command_func_t *f)
{
  if (e.type == CV_ISMACR)
    xfree(e.macro);
  e = cv_keymap_entry{CV_ISFUNC, f, nullptr, nullptr};
}

// Returns 0 when the key was bound or queued, and KEY itself when it is negative, lies beyond the
// map or is a meta key with no map under ESC. With meta conversion on, a meta key is bound without
// its meta bit in the map under ESC.
int cv_bind_key(int key, cv_command_func_t *function)
{
  if (key < 0)
    return key;
  // A plain key in a built-in map not filled yet (the application's own
  // keys at start-up): the binding is made when the maps are filled.  Its
  // result and its map do not depend on what the map holds.
  bool plain = !(META_CHAR(key) && _cv_convert_meta_chars_to_ascii) && key < CV_KEYMAP_SIZE;
  if (plain && !_cv_keymaps_built && _cv_is_builtin_keymap(_cv_keymap)) {
    // The map is copied because _cv_keymap may be a different one when the queue runs;
    // cv_bind_key_in_map, for one, puts the old map back as soon as this call returns.
    cv_keymap map = _cv_keymap;
    _cv_defer_until_keymaps_built(
        [map, key, function] { bind_function_entry(map[key], function); });
    cv_binding_keymap = map;
    return 0;
  }
  _cv_need_keymaps();
  if (META_CHAR(key) && _cv_convert_meta_chars_to_ascii) {
    cv_keymap_entry &esc = _cv_keymap[ESC];
    if (esc.type == CV_ISKMAP && esc.map) {
      bind_function_entry(esc.map[UNMETA(key)], function);
      cv_binding_keymap = esc.map;
      return 0;
    }
    return key;
  }
  if (key >= CV_KEYMAP_SIZE)
    return key;
  bind_function_entry(_cv_keymap[key], function);
  cv_binding_keymap = _cv_keymap;
  return 0;
}

// cv_bind_key works on the current map, so MAP takes its place for the call. The test for a
// built-in map not filled yet then applies to MAP as well.
int cv_bind_key_in_map(int key, cv_command_func_t *function, cv_keymap map)
{
  cv_keymap saved = _cv_keymap;
  _cv_keymap = map;
  int r = cv_bind_key(key, function);
  _cv_keymap = saved;
  return r;
}

// An unbound key is a function entry with a null function, which _cv_bind_if_unbound takes as
// free.
int cv_unbind_key(int key)
{
  return cv_bind_key(key, nullptr);
}

int cv_unbind_key_in_map(int key, cv_keymap map)
{
  return cv_bind_key_in_map(key, nullptr, map);
}

// Returns 1 if at least one key was cleared. Maps below MAP are not entered, so longer sequences
// keep their bindings.
int cv_unbind_function_in_map(cv_command_func_t *function, cv_keymap map)
{
  _cv_need_keymaps();
  int changed = 0;
  for (int i = 0; i < CV_KEYMAP_SIZE; i++)
    if (map[i].type == CV_ISFUNC && map[i].function == function) {
      map[i].function = nullptr;
      changed = 1;
    }
  return changed;
}

int cv_unbind_command_in_map(const char *command, cv_keymap map)
{
  cv_command_func_t *f = cv_named_function(command);
  return f ? cv_unbind_function_in_map(f, map) : 0;
}

// The function pointer travels as void * through the common path, and store_entry casts it back.
int cv_set_key(const char *keyseq, cv_command_func_t *function, cv_keymap map)
{
  return cv_generic_bind(CV_ISFUNC, keyseq, reinterpret_cast<void *>(function), map);
}

// The macro is translated once, here, so the map holds raw key bytes. cv_generic_bind takes over
// the buffer and frees it when it fails, so it must not be freed again after that call.
int cv_macro_bind(const char *keyseq, const char *macro, cv_keymap map)
{
  size_t n = std::strlen(macro);
  char *buf = static_cast<char *>(xmalloc(2 * n + 1));
  int len;
  if (cv_translate_keyseq(macro, buf, &len)) {
    xfree(buf);
    return -1;
  }
  return cv_generic_bind(CV_ISMACR, keyseq, buf, map);
}

// Sets the one member that belongs to TYPE and leaves the other two null. Nothing is freed here,
// so a macro text the old entry owned has to be released or moved by the caller first.
static void store_entry(cv_keymap_entry &e, int type, void *data)
{
  e = cv_keymap_entry{static_cast<unsigned char>(type), nullptr, nullptr, nullptr};
  if (type == CV_ISFUNC)
    e.function = reinterpret_cast<cv_command_func_t *>(data);
  else if (type == CV_ISKMAP)
    e.map = static_cast<cv_keymap>(data);
  else
    e.macro = static_cast<char *>(data);
}

// A macro's DATA belongs to this function from the call on: it ends up in an entry or is freed on
// failure. Binding \C-xa walks the bytes 24 and 'a': entry 24 is made a map if it is not one, and
// entry 'a' of that map receives DATA. An empty sequence gives -1.
int cv_generic_bind(int type, const char *keyseq, void *data, cv_keymap map)
{
  _cv_need_keymaps();
  if (!keyseq || !*keyseq) {
    if (type == CV_ISMACR)
      xfree(data);
    return -1;
  }
  size_t n = std::strlen(keyseq);
  std::vector<char> keys(2 * n + 1);
  int len;
  if (cv_translate_keyseq(keyseq, keys.data(), &len) || len == 0) {
    if (type == CV_ISMACR)
      xfree(data);
    return -1;
  }
  for (int i = 0; i < len; i++) {
    // A plain char above 127 may be negative and would index in front of the map.
    int c = static_cast<unsigned char>(keys[i]);
    if (_cv_convert_meta_chars_to_ascii && META_CHAR(c)) {
      c = UNMETA(c);
      if (map[ESC].type == CV_ISKMAP && map[ESC].map)
        map = map[ESC].map;
    }
    if (i + 1 < len) {
      if (map[c].type != CV_ISKMAP || !map[c].map) {
        // The copy is taken before store_entry overwrites the entry. If it is a macro, its text
        // moves with it to the shadow slot, so it is not freed here.
        cv_keymap_entry old = map[c];
        cv_keymap fresh = cv_make_bare_keymap();
        store_entry(map[c], CV_ISKMAP, fresh);
        // The replaced binding stays reachable as the prefix's
        // fallback (the shadow entry).
        if ((old.type == CV_ISFUNC && old.function && old.function != cv_do_lowercase_version) ||
            old.type == CV_ISMACR)
          fresh[CV_SHADOW_KEY] = old;
      }
      map = map[c].map;
    } else {
      if (map[c].type == CV_ISMACR) {
        xfree(map[c].macro);
        map[c].macro = nullptr;
      }
      // The key already starts longer sequences, so the binding goes into the shadow slot of its
      // map and they keep working. With \C-x\C-e bound, binding \C-x alone fills CV_SHADOW_KEY in
      // the map under \C-x.
      if (map[c].type == CV_ISKMAP && map[c].map) {
        map = map[c].map;
        c = CV_SHADOW_KEY;
        if (map[c].type == CV_ISMACR)
          xfree(map[c].macro);
      }
      store_entry(map[c], type, data);
    }
  }
  cv_binding_keymap = map;
  return 0;
}

// Replaces only a null function or one of the two functions named in the test; a macro or a prefix
// map counts as bound and stays. A result of 0 does not tell whether a binding was made.
int _cv_bind_if_unbound(const char *keyseq, cv_command_func_t *function)
{
  if (!keyseq)
    return 0;
  int found = 0;
  cv_keymap_entry e = cv_function_of_keyseq(keyseq, _cv_keymap, &found);
  if (!found || (e.type == CV_ISFUNC && (!e.function || e.function == cv_do_lowercase_version ||
                                         e.function == cv_vi_movement_mode)))
    return cv_set_key(keyseq, function, _cv_keymap);
  return 0;
}

// ---- key-sequence text ----

static bool is_octal(int c)
{
  return c >= '0' && c <= '7';
}

// Gives -1 for anything but a hexadecimal digit, which is what ends the digit loop of \x.
static int hex_value(int c)
{
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

// Raising the case first makes \C-a and \C-A the same key. The question mark stands for delete,
// which the control mask cannot produce.
static int control_of(int c)
{
  if (c == '?')
    return RUBOUT;
  return CTRL(_cv_to_upper(c));
}

// Writes the key bytes and a final NUL to ARRAY and their number to LEN: \C-xa gives 24 and 'a',
// \M-f gives ESC and 'f'. No escape yields more bytes than it has characters, so strlen(SEQ) + 1
// bytes are enough. LEN matters because a key can itself be 0, as in \C-@. The result is 0 for
// every input.
int cv_translate_keyseq(const char *seq, char *array, int *len)
{
  int l = 0;
  for (int i = 0; seq[i]; i++) {
    int c = static_cast<unsigned char>(seq[i]);
    if (c != '\\') {
      array[l++] = static_cast<char>(c);
      continue;
    }
    c = static_cast<unsigned char>(seq[++i]);
    // A lone backslash at the end of the text is dropped.
    if (c == 0)
      break;
    // \C-\M-x and \M-\C-x both give ESC followed by control x.
    if (c == 'C' && seq[i + 1] == '-' && seq[i + 2] == '\\' && seq[i + 3] == 'M' &&
        seq[i + 4] == '-') {
      array[l++] = ESC;
      i += 5;
      array[l++] =
          static_cast<char>(seq[i] ? control_of(static_cast<unsigned char>(seq[i])) : CTRL(0));
      // Going on would let the loop's i++ step over the terminating NUL and read past the text.
      if (!seq[i])
        break;
      continue;
    }
    if (c == 'M' && seq[i + 1] == '-') {
      // Only ESC is written here and the next turn handles the key itself, so \M-\C-x reaches the
      // \C- branch and becomes ESC, 24.
      array[l++] = ESC;
      i++;
      continue;
    }
    if (c == 'C' && seq[i + 1] == '-') {
      i += 2;
      int x = static_cast<unsigned char>(seq[i]);
      if (x == 0) {
        array[l++] = CTRL(0);
        break;
      }
      array[l++] = static_cast<char>(control_of(x));
      continue;
    }
    switch (c) {
    case 'a': array[l++] = 7; break;
    case 'b': array[l++] = 8; break;
    case 'd': array[l++] = RUBOUT; break;
    case 'e': array[l++] = ESC; break;
    case 'f': array[l++] = 12; break;
    case 'n': array[l++] = NEWLINE; break;
    case 'r': array[l++] = RETURN; break;
    case 't': array[l++] = TAB; break;
    case 'v': array[l++] = 11; break;
    case '\\': array[l++] = '\\'; break;
    case 'x': {
      // At most two digits are taken, so \x41b gives 'A' and then a plain b. Without a digit the x
      // stands for itself.
      int v = 0, digits = 0;
      while (digits < 2 && hex_value(static_cast<unsigned char>(seq[i + 1])) >= 0) {
        v = v * 16 + hex_value(static_cast<unsigned char>(seq[++i]));
        digits++;
      }
      array[l++] = static_cast<char>(digits ? v : 'x');
      break;
    }
    default:
      if (is_octal(c)) {
        // \101 gives (1 * 8 + 0) * 8 + 1 = 65, 'A'. Three digits can reach 511, so only the low
        // byte is kept and \777 gives 255.
        int v = c - '0', digits = 1;
        while (digits < 3 && is_octal(static_cast<unsigned char>(seq[i + 1]))) {
          v = v * 8 + (seq[++i] - '0');
          digits++;
        }
        array[l++] = static_cast<char>(v & 0xff);
      } else
        array[l++] = static_cast<char>(c);
    }
  }
  array[l] = '\0';
  *len = l;
  return 0;
}

// The text lives in a static buffer that the next call overwrites, so a caller must copy what it
// wants to keep and must not free it. The longest form, such as \M-\C-x, takes 7 characters and
// the NUL.
char *cv_untranslate_keyseq(int key)
{
  static char kseq[16];
  int i = 0;
  int c = key;
  if (META_CHAR(c)) {
    kseq[i++] = '\\';
    kseq[i++] = 'M';
    kseq[i++] = '-';
    c = UNMETA(c);
  }
  // ESC becomes \e only after the meta prefix; alone it falls to the control branch and reads
  // \C-[.
  if (c == ESC && i > 0) {
    kseq[i++] = '\\';
    kseq[i++] = 'e';
  } else if (CTRL_CHAR(c)) {
    kseq[i++] = '\\';
    kseq[i++] = 'C';
    kseq[i++] = '-';
    // Setting bit 0x40 turns a control code back into its letter: 24 becomes 88, 'X', which is
    // lowered to x.
    kseq[i++] = static_cast<char>(_cv_to_lower(c | 0x40));
  } else if (c == RUBOUT) {
    std::memcpy(kseq + i, "\\C-?", 4);
    i += 4;
  } else {
    if (c == '\\' || c == '"')
      kseq[i++] = '\\';
    kseq[i++] = static_cast<char>(c);
  }
  kseq[i] = '\0';
  return kseq;
}

// Unlike cv_untranslate_keyseq, this writes a lone ESC as \e and keys 128 to 159 in octal, 155 as
// \233, and returns a copy that the caller frees.
char *cv_key_text(int key)
{
  std::string s;
  if (key == ESC)
    s = "\\e";
  else if (key == RUBOUT)
    s = "\\C-?";
  else if (CTRL_CHAR(key)) {
    s = "\\C-";
    s += static_cast<char>(_cv_to_lower(key | 0x40));
  } else if (key >= 128 && key <= 159) {
    char b[8];
    std::snprintf(b, sizeof b, "\\%03o", key);
    s = b;
  } else {
    if (key == '\\' || key == '"')
      s = "\\";
    s += static_cast<char>(key);
  }
  return _cv_savestring(s.c_str());
}

// Writes a stored macro in a form that cv_translate_keyseq reads back. ESC followed by f comes out
// as \ef, not \M-f, which stands for the same two bytes.
char *cv_macro_text(const char *macro)
{
  std::string s;
  for (const unsigned char *p = reinterpret_cast<const unsigned char *>(macro); *p; p++) {
    int c = *p;
    if (c == ESC)
      s += "\\e";
    else if (c == RUBOUT)
      s += "\\C-?";
    else if (CTRL_CHAR(c)) {
      s += "\\C-";
      s += static_cast<char>(_cv_to_lower(c | 0x40));
    } else {
      if (c == '\\' || c == '"')
        s += '\\';
      s += static_cast<char>(c);
    }
  }
  return _cv_savestring(s.c_str());
}

// ---- queries ----

cv_keymap_entry cv_function_of_keyseq(const char *keyseq, cv_keymap map, int *found)
{
  // Returned with FOUND at 0 when no entry is reached; FOUND tells this apart from an entry that
  // was reached but holds a null function.
  cv_keymap_entry none{CV_ISFUNC, nullptr, nullptr, nullptr};
  if (found)
    *found = 0;
  if (!keyseq || !*keyseq)
    return none;
  _cv_need_keymaps();
  if (!map)
    map = _cv_keymap;
  // The sequence is taken as raw key bytes, with no backslash translation.
  for (int i = 0; keyseq[i]; i++) {
    int c = static_cast<unsigned char>(keyseq[i]);
    if (META_CHAR(c) && _cv_convert_meta_chars_to_ascii) {
      if (map[ESC].type != CV_ISKMAP) {
        if (found)
          *found = 1;
        return map[ESC];
      }
      map = map[ESC].map;
      c = UNMETA(c);
    }
    // An entry that is no map ends the search even if keys remain: with control-a bound to a
    // function, control-a followed by b gives the entry of control-a.
    if (map[c].type != CV_ISKMAP) {
      if (found)
        *found = 1;
      return map[c];
    }
    // The sequence ends on a prefix key, so the map entry itself is returned and its shadow slot
    // is not consulted.
    if (!keyseq[i + 1]) {
      if (found)
        *found = 1;
      return map[c];
    }
    map = map[c].map;
    if (!map)
      return none;
  }
  return none;
}

// Text of KEY as a prefix in a sequence found through a sub-map.
static std::string prefix_text(int key)
{
  if (key == ESC)
    return "\\M-";
  if (key == RUBOUT)
    return "\\C-?";
  if (key == '"' || key == '\\')
    return std::string("\\") + static_cast<char>(key);
  if (CTRL_CHAR(key))
    return std::string("\\C-") + static_cast<char>(_cv_to_lower(key | 0x40));
  return std::string(1, static_cast<char>(key));
}

// Appends the text of every sequence below MAP that runs FUNCTION, in key order. Each sub-map
// fills a list of its own, so that its prefix can be put before every text: \C-e found under \C-x
// becomes \C-x\C-e.
static void collect_keyseqs(cv_command_func_t *function, cv_keymap map,
                            std::vector<std::string> &out, int depth)
{
  if (depth > 16)
    return; // a cycle of key maps cannot make a sequence worth listing
  for (int key = 0; key < CV_KEYMAP_SIZE; key++) {
    const cv_keymap_entry &e = map[key];
    if (e.type == CV_ISKMAP) {
      if (!e.map)
        continue;
      std::vector<std::string> sub;
      collect_keyseqs(function, e.map, sub, depth + 1);
      for (const std::string &s : sub)
        out.push_back(prefix_text(key) + s);
    } else if (e.type == CV_ISFUNC && e.function == function && function) {
      if (key == CV_SHADOW_KEY) {
        out.emplace_back(); // the prefix alone runs it
        continue;
      }
      char *t = cv_key_text(key);
      out.emplace_back(t);
      xfree(t);
    }
  }
}

// Returns null when no sequence runs FUNCTION. Otherwise the array ends with a null pointer, and
// the caller frees each string and the array.
char **cv_invoking_keyseqs_in_map(cv_command_func_t *function, cv_keymap map)
{
  _cv_need_keymaps();
  std::vector<std::string> seqs;
  collect_keyseqs(function, map, seqs, 0);
  if (seqs.empty())
    return nullptr;
  char **out = static_cast<char **>(xmalloc((seqs.size() + 1) * sizeof(char *)));
  for (size_t i = 0; i < seqs.size(); i++)
    out[i] = _cv_savestring(seqs[i].c_str());
  out[seqs.size()] = nullptr;
  return out;
}

char **cv_invoking_keyseqs(cv_command_func_t *function)
{
  return cv_invoking_keyseqs_in_map(function, _cv_keymap);
}

// Does nothing when run. Its address serves as a marker in key maps, which the binding code above
// treats as no real binding.
int cv_do_lowercase_version(int, int)
{
  return 0;
}
