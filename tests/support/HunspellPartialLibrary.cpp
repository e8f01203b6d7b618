// A Hunspell library without Hunspell_suggest, for the binding's look-up of its functions; its
// functions are never reached.
extern "C" {
__attribute__((visibility("default"))) void* Hunspell_create(const char*, const char*) { return nullptr; }
__attribute__((visibility("default"))) void Hunspell_destroy(void*) {}
__attribute__((visibility("default"))) int Hunspell_spell(void*, const char*) { return 0; }
__attribute__((visibility("default"))) void Hunspell_free_list(void*, char***, int) {}
__attribute__((visibility("default"))) char* Hunspell_get_dic_encoding(void*) { return nullptr; }
}
