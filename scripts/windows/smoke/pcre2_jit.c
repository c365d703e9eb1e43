/* PCRE2 with JIT: compiles a UTF pattern, JIT-compiles it and matches Chinese text. */
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <stdio.h>
#include <string.h>

/* Exits with 1 at the first step that fails, and with 0 only when the JIT match captured both
   expected groups. */
int main(void) {
  uint32_t jit = 0;
  pcre2_config(PCRE2_CONFIG_JIT, &jit);
  if (!jit) {
    puts("FAIL: PCRE2 built without JIT");
    return 1;
  }
  /* The lazy [\s|\S]*? lets the match span the newline between the title attribute and the audio
     source. */
  const char *pattern = "title=\"([^\"]+)\"[\\s|\\S]*?src=\"([^\"]+\\.mp3)\"";
  const char *subject = "<a title=\"\xe9\x9b\xa8\xe5\xa3\xb0\">\n<audio src=\"/s/rain.mp3\"></audio>";
  int err = 0;
  PCRE2_SIZE offset = 0;
  pcre2_code *re = pcre2_compile((PCRE2_SPTR)pattern, PCRE2_ZERO_TERMINATED, PCRE2_UTF, &err, &offset, NULL);
  if (!re) {
    printf("FAIL: compile error %d at %zu\n", err, (size_t)offset);
    return 1;
  }
  int jrc = pcre2_jit_compile(re, PCRE2_JIT_COMPLETE);
  if (jrc != 0) {
    printf("FAIL: pcre2_jit_compile returned %d\n", jrc);
    return 1;
  }
  pcre2_match_data *md = pcre2_match_data_create_from_pattern(re, NULL);
  /* A return of 3 means the whole match and both capture groups were set. */
  int rc = pcre2_jit_match(re, (PCRE2_SPTR)subject, strlen(subject), 0, 0, md, NULL);
  if (rc != 3) {
    printf("FAIL: pcre2_jit_match returned %d\n", rc);
    return 1;
  }
  PCRE2_SIZE *ov = pcre2_get_ovector_pointer(md);
  const char *title = "\xe9\x9b\xa8\xe5\xa3\xb0", *url = "/s/rain.mp3";
  /* Ovector slots 2–3 bound group 1 (the title) and slots 4–5 bound group 2 (the URL). Each is
     compared by byte length and bytes, since the title is multibyte UTF-8. */
  int ok = ov[3] - ov[2] == strlen(title) && memcmp(subject + ov[2], title, strlen(title)) == 0 &&
           ov[5] - ov[4] == strlen(url) && memcmp(subject + ov[4], url, strlen(url)) == 0;
  pcre2_match_data_free(md);
  pcre2_code_free(re);
  if (!ok) {
    puts("FAIL: wrong groups");
    return 1;
  }
  puts("OK pcre2: JIT match of a UTF-8 title and URL across lines");
  return 0;
}
