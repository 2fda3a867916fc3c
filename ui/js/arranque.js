function arrancarInterfaz() {
  fetch('/api', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ cmd: 'listo' }) });
}
arrancarInterfaz();
