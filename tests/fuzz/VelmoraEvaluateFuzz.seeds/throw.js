for (var i = 0; i < 10; i++) { if (i > 5) throw new Error("x" + i); }
