var x; // Strings.split(s)
a = b.c;
b = a;
foo(bar.baz(1), Strings.format(a, b