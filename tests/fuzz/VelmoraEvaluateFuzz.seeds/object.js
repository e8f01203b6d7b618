var o = {a: [1, 2, {b: new Date(2020, 1, 2)}]}; JSON.stringify(o);
